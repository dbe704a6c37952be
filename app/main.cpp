/*
 * Hands the command line to applicationMain, whose result becomes the exit status.
 */
#include "app/ApplicationMain.h"

int main(int argc, char **argv)
{
    return applicationMain(argc, argv);
}
