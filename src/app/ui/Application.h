#pragma once
// The program's start: command line, application object, dialogs, main
// window and message loop. main() only calls this.

#include <QStringList>

int quillmarkMain(int argc, char** argv);
