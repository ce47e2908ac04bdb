#include "app/Forms.h"
#include "app/InstanceGuard.h"
#include "app/Unit1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvendi"));
    // Ties the windows to the installed desktop entry, so the task bar shows its name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.corvendi.Corvendi"));

    if (FindPreviousInstance())
        return 0; // silently: the running instance is left alone

    CreateForms();
    Form1->show();
    const int result = app.exec();
    DestroyForms();
    return result;
}
