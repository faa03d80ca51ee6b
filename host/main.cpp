// The desktop program.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstring>
#include "host/host_app.h"
#include "host/install_paths.h"

// Printed with fputs, so a per cent sign needs no doubling. The line with the guide's path is
// added by main, because it depends on where the program runs from.
static const char kUsage[] =
    "usage: zorven [options] [game]\n"
    "  game              an image, an archive, or archive|member (none: the built-in demo)\n"
    "  -pal N            PAL emulation\n"
    "  -dendy N          Dendy emulation (312 lines, the PAL clock, NTSC-like CPU timing)\n"
    "  -accurate N       1: the cycle-exact console, 0: the classic one\n"
    "  -noicon N         hide the movie status icon\n"
    "  -gg N             Game Genie\n"
    "  -no8lim N         no 8-sprite limit per line\n"
    "  -clipsides N      clip the left and right 8 columns\n"
    "  -nothrottle N     run unpaced\n"
    "  -playmovie FILE   play a movie once the game is open\n"
    "  -readonly N       play it read-only\n"
    "  -stopframe N      pause the movie at this frame\n"
    "  -loadstate FILE   load a save state once the game is open\n"
    "  -lua FILE         run a Lua script once the game is open\n"
    "  -framedisplay N   show the movie frame counter\n"
    "  -inputdisplay N   show the pads (0, 1, 2 or 4)\n"
    "  -allowUDLR N      allow opposite directions together\n"
    "  -stopmovie N      pause at the end of a movie\n"
    "  -bginput N        read input while the window is inactive\n"
    "  -turbo N          start in fast-forward\n"
    "  -pause N          start paused\n"
    "  -cfg NAME         configuration file in the base directory (default zorven.cfg)\n"
    "  --help            show this text and where the user's guide is\n"
    "The options hold for this run; settings are kept in the base directory\n"
    "(\"odbase\", else $ZORVEN_HOME, else ~/.zorven).\n";

int main(int argc, char** argv) {
  // Checked before QApplication is made, so the help also works without a display. A match
  // anywhere counts, even where it stands as another option's value.
  for (int i = 1; i < argc; i++)
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-help") == 0) {
      fputs(kUsage, stdout);
      printf("The user's guide: %s/desktop.md (Help > User's Guide).\n",
             HostDocsFolder(HostProgramFolder()).c_str());
      return 0;
    }
  // Widgets need a living QApplication, so it is created before HostStartup and outlasts
  // HostShutdown. It also takes the options Qt knows out of argc and argv, and HostStartup sees
  // what remains.
  QApplication app(argc, argv);
  QApplication::setWindowIcon(QIcon(":/icons/zorven-256.png"));
  // Lets the desktop match the windows with the installed .desktop entry of that name.
  QGuiApplication::setDesktopFileName("org.zorven.zorven");
  // A failed start leaves at once with code 1 and does not pass through HostShutdown.
  if (!HostStartup(argc, argv, true)) return 1;
  // The loop's result is kept across the shutdown and becomes the exit code.
  int code = HostMainLoop();
  HostShutdown();
  return code;
}
