#pragma once
// The program's start: command line, application object, dialogs, main
// window and message loop. main() only calls this.

#include <QStringList>

class MainWindow;
class QCommandLineParser;

// The options and arguments the program accepts.
void describeCommandLine(QCommandLineParser& parser);
// Hands the parsed options to the window before its first activation.
void applyCommandLine(MainWindow& window, const QCommandLineParser& parser);

int quillmarkMain(int argc, char** argv);
