// Built only by the layers test, with the core library's include path: it
// must not compile, since core files may not reach for widgets.
#include <QtWidgets/QWidget>

int widgetInCore()
{
    return sizeof(QWidget);
}
