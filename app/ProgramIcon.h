#pragma once

#include <QIcon>

// The program's icon: the pie chart, which is also the icon the desktop's menu shows, and the
// money bag at 16 by 16 pixels, the size of a title bar's icon.
QIcon ProgramIcon();
