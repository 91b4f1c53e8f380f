/*
 * Hands the command line to quillmarkMain() and returns its exit code.
 */
#include "app/ui/Application.h"

int main(int argc, char** argv)
{
    return quillmarkMain(argc, argv);
}
