#include "app/LaterStarts.h"

#include "app/InstanceRequests.h"
#include "app/Unit1.h"

// Each later start then raises the main window and, when it named a file, opens that file there.
void ServeLaterStarts(InstanceRequestServer& server, TForm1& mainWindow) {
    QObject::connect(&server, &InstanceRequestServer::requested, &mainWindow,
                     [&mainWindow](const InstanceRequest& request) {
                         BringWindowToFront(&mainWindow, request.activationToken);
                         if (!request.fileToOpen.isEmpty())
                             mainWindow.OpenResultsFile(request.fileToOpen);
                     });
}
