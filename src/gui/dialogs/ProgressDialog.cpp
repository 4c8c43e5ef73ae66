/*
 * Turns a Progress callback into a modal progress dialog that is created only when needed. Every
 * copy of the returned function shares one DialogProgress, which makes the dialog on the first
 * report of a long log. That dialog is deleted, and the cursor restored, when the last copy goes.
 */
#include "dialogs/ProgressDialog.h"

#include <QApplication>
#include <QProgressDialog>

#include <memory>

namespace {

struct DialogProgress
{
    QWidget *parent;
    QString label;
    std::unique_ptr<QProgressDialog> dialog;
    bool waitCursor = false;

    ~DialogProgress() { restoreCursor(); }

    void restoreCursor()
    {
        if (waitCursor)
            QApplication::restoreOverrideCursor();
        waitCursor = false;
    }

    bool report(std::int64_t done, std::int64_t total)
    {
        // Short logs never get a dialog, whatever done says.
        if (total < LongLogRows)
            return true;
        if (done >= total) {
            // Done: out of the way before any message about the result.
            if (dialog)
                dialog->hide();
            restoreCursor();
            return true;
        }
        // A negative done marks work that cannot count. The dialog made on the first report keeps
        // that kind's cancel button and range.
        const bool measured = done >= 0;
        if (!dialog) {
            // Measured work gets a range of 0 to 1000 and a 中止 button; unmeasured work gets no
            // cancel button and a range of 0 to 0, which is the busy bar.
            dialog = std::make_unique<QProgressDialog>(label, measured ? QStringLiteral("中止") : QString(), 0,
                                                       measured ? 1000 : 0, parent);
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->setMinimumDuration(measured ? 300 : 0);
        }
        if (!measured) {
            // One long engine call follows: show the dialog and paint it once.
            dialog->show();
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            if (!waitCursor) {
                QApplication::setOverrideCursor(Qt::WaitCursor);
                waitCursor = true;
            }
            return true;
        }
        restoreCursor();
        // Multiplied in 64 bits before dividing: done 25000 of total 100000 sets 250.
        dialog->setValue(int(done * 1000 / total));
        // Returns false once the user has cancelled, which tells the caller to stop.
        return !dialog->wasCanceled();
    }
};

} // namespace

Progress progressDialog(QWidget *parent, const QString &label)
{
    auto state = std::make_shared<DialogProgress>();
    state->parent = parent;
    state->label = label;
    return [state](std::int64_t done, std::int64_t total) { return state->report(done, total); };
}
