#include "app/Forms.h"
#include "app/InstanceRequests.h"
#include "app/StartUp.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvendi"));
    // Ties the windows to the installed desktop entry, so the task bar shows its name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.corvendi.Corvendi"));

    InstanceRequestServer laterStarts;
    if (const std::optional<int> ended = StartProgram(QCoreApplication::arguments(), laterStarts))
        return *ended;
    const int result = app.exec();
    DestroyForms();
    return result;
}
