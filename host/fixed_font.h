#pragma once
// The one fixed-pitch font of the tool windows (debugger, hex editor,
// trace logger, ...): the system's monospace face at 13 pixels, made once at
// start-up and shared by every window that shows columns of text.
#include <QFont>

const QFont& HostFixedFont();
