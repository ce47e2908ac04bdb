#pragma once

// The program keeps no settings, and Qt keeps none for it either. Qt's file dialog stores its
// history, last folder and view in ~/.config/QtProject.conf whenever a dialog is destroyed, and
// reads them back into the next one; it asks for the native format itself, so no default
// format can turn that off. After this call the user's settings files of Qt's own formats
// have no place to be: nothing is read from one and none is written.
void KeepNoSettingsFiles();
