#pragma once

#include <QIcon>

// The program's icon: the pie chart at every size from 16 pixels up, the icon the desktop's menu
// shows.
QIcon ProgramIcon();
