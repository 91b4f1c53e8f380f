#pragma once
// The program's start: argument parsing, application object, main window,
// message loop. main() only calls this.
int quillmarkMain(int argc, char** argv);
