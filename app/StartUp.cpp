#include "app/StartUp.h"

#include "app/CommandLine.h"
#include "app/Forms.h"
#include "app/InstanceGuard.h"
#include "app/InstanceRequests.h"
#include "app/LaterStarts.h"
#include "app/Unit1.h"

#include <cstdio>

std::optional<int> StartProgram(const QStringList& arguments, InstanceRequestServer& laterStarts) {
    const CommandLine commandLine = ReadCommandLine(arguments);
    if (!commandLine.error.isEmpty()) {
        std::fprintf(stderr, "corvendi: %s\nUsage: corvendi [FILE.cvd]\n",
                     qPrintable(commandLine.error));
        return 2;
    }
    const InstanceRequest request = RequestOfThisStart(commandLine.fileToOpen);

    if (FindPreviousInstance()) {
        // Nothing of this process shows: the running instance comes to the front and opens
        // the file itself. It ends with 0 also when the request could not be handed over.
        SendInstanceRequest(InstanceRequestChannel(), request);
        return 0;
    }
    laterStarts.listen(InstanceRequestChannel());

    CreateForms();
    ServeLaterStarts(laterStarts, *Form1);
    Form1->show();
    if (!request.fileToOpen.isEmpty())
        Form1->OpenResultsFile(request.fileToOpen);
    return std::nullopt;
}
