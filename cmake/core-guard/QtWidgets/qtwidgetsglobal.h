// Found before Qt's own header when a file of the core library reaches for
// Qt Gui, Widgets or Print Support: the core links Qt Core, Qt Serial Port
// and SQLite only. Widgets and drawing belong in dmmgui.
#error "a core file includes a Qt Gui, Widgets or Print Support header"
