#pragma once

#include <QStringList>

#include <optional>

class InstanceRequestServer;

// Start-up up to the message loop, after the application object is named: reads the command
// line, ends at once when another instance runs on this desktop (after handing it this start's
// request: come to the front, open the file), and otherwise takes the later starts' requests on
// LaterStarts, creates the forms, shows the main window and opens the file named on the command
// line. Gives the exit code when the program is to end now, nullopt when the loop is to run.
std::optional<int> StartProgram(const QStringList& arguments, InstanceRequestServer& laterStarts);
