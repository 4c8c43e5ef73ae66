#pragma once

#include <QDialog>

class LogReport;
class QComboBox;
class QLabel;
class QPrinter;
class QPushButton;
class QSpinBox;
class QToolButton;
class ReportPageView;

// The print preview of the log: the report's pages with page navigation,
// zoom and a print command that prints to a printer or a PDF file.
class ReportPreviewDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ReportPreviewDialog(const LogReport &report, QWidget *parent = nullptr);

    ReportPageView *pageView() const { return m_view; }

    // Asks for the printer (QPrintDialog) and prints.
    void printClick();
    // Prints every page the printer's range selects, with a progress dialog
    // for long reports. Returns false if printing could not start.
    bool printTo(QPrinter &printer);

private:
    void showPage(int page);
    void zoomChosen(int index);

    const LogReport &m_report;
    ReportPageView *m_view;
    QToolButton *m_first;
    QToolButton *m_previous;
    QToolButton *m_next;
    QToolButton *m_last;
    QSpinBox *m_pageNumber;
    QLabel *m_pageTotal;
    QComboBox *m_zoom;
    QPushButton *m_print;
};
