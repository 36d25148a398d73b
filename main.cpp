#include "app/commandline.h"

int main(int argc, char** argv)
{
    // The command line decides which application object the run needs: the window's, or a
    // plain one for the commands that run without a display.
    return commandline::run(argc, argv);
}
