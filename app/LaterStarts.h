#pragma once

class InstanceRequestServer;
class TForm1;

// Carries out what later starts of the program ask of this instance: the main window comes to
// the front, then opens the results file named on their command line, if any.
void ServeLaterStarts(InstanceRequestServer& server, TForm1& mainWindow);
