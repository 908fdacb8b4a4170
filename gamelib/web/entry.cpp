// What the page calls: the game itself, and the room Asyncify needs.
#include "win_main.h"

// The page runs the game through these.
extern "C" {

__attribute__((export_name("luminosk_run"))) int LuminoskRun() { return WinMain(); }

// Where Asyncify keeps the game's stack while it is suspended.
alignas(16) unsigned char asyncifyData[64 * 1024];
__attribute__((export_name("luminosk_asyncify_data"))) void* LuminoskAsyncifyData() { return asyncifyData; }
__attribute__((export_name("luminosk_asyncify_size"))) int LuminoskAsyncifySize() {
  return static_cast<int>(sizeof asyncifyData);
}

}
