#include "win_main.h"

#include <cstring>

#include "gamelib/gamelib.h"
#include "save_file.h"
#include "screens.h"
#include "stages.h"

namespace {

constexpr int kIconResource = 102;
constexpr int kSoundBuffers = 3;

// Every picture, sound and colour the screens use, made once at start-up so
// that no frame waits for a file. A file that cannot be loaded leaves the
// error handle, which draws or plays nothing: the game plays on without it.
void LoadAssets(Assets& a) {
  a.tile = gamelib::LoadImage("Images\\tile.png");
  a.wall = gamelib::LoadImage("Images\\wall.png");
  a.slash1 = gamelib::LoadImage("Images\\slash1.png");
  a.slash2 = gamelib::LoadImage("Images\\slash2.png");
  a.slash1B = gamelib::LoadImage("Images\\slash1_b.png");
  a.slash2B = gamelib::LoadImage("Images\\slash2_b.png");
  a.slash1Stock = gamelib::LoadImage("Images\\slash1_stock.png");
  a.slash2Stock = gamelib::LoadImage("Images\\slash2_stock.png");
  a.arrow = gamelib::LoadImage("Images\\arrow.png");
  a.arrow2 = gamelib::LoadImage("Images\\arrow2.png");
  a.arrow3 = gamelib::LoadImage("Images\\arrow3.png");
  a.arrow4 = gamelib::LoadImage("Images\\arrow4.png");
  a.cursorOn = gamelib::LoadImage("Images\\cursor_on.png");
  a.ball = gamelib::LoadImage("Images\\ball.png");
  a.black0083 = gamelib::LoadImage("Images\\black0083.png");
  a.stageClear = gamelib::LoadImage("Images\\stage_clear.png");
  a.stageFailed = gamelib::LoadImage("Images\\stage_failed.png");

  a.system46 = gamelib::LoadSound("Sounds\\system46.mp3", kSoundBuffers);
  a.onepoint09 = gamelib::LoadSound("Sounds\\onepoint09.mp3", kSoundBuffers);
  a.onepoint12 = gamelib::LoadSound("Sounds\\onepoint12.mp3", kSoundBuffers);
  a.system08 = gamelib::LoadSound("Sounds\\system08.mp3", kSoundBuffers);

  a.white = gamelib::MakeColor(255, 255, 255);
  a.black = gamelib::MakeColor(0, 0, 0);
  a.grey = gamelib::MakeColor(100, 100, 100);
}

enum class Step { kStageSelect, kStageSetup, kRun };

}  // namespace

int WinMain() {
  GameState state{};  // currentStage 0 until a label is chosen: stage setup lays out nothing for it

  gamelib::SetLogOutput(false);
  gamelib::SetWindowTitle("LUMINOSK");
  gamelib::SetWindowIcon(kIconResource);
  gamelib::ChangeWindowMode(true);
  if (gamelib::StartLibrary() == gamelib::kError) return -1;
  gamelib::SetDrawTarget(gamelib::DrawTarget::kBackBuffer);

  state.bestStage = LoadBestStage();
  LoadAssets(state.assets);
  // The tune's folder is written in lower case; the library finds it all the same.
  gamelib::PlayMusic("sounds\\piano03.mp3", true);

  // Closing the window ends each loop at its next check; the steps between
  // the loops still run, down to the result screen, whose end shuts down.
  Step step = Step::kStageSelect;
  for (;;) {
    switch (step) {
      case Step::kStageSelect:
        RunStageSelect(state);
        step = Step::kStageSetup;
        break;
      case Step::kStageSetup:
        SetupStage(state);
        switch (RunPlacement(state)) {
          case PlacementEnd::kRestart: step = Step::kStageSetup; break;
          case PlacementEnd::kStageSelect: step = Step::kStageSelect; break;
          case PlacementEnd::kRun:
          case PlacementEnd::kFrameCheck: step = Step::kRun; break;
        }
        break;
      case Step::kRun: {
        RunBalls(state);
        int saveError = 0;
        if (DecideClear(state, &saveError) == ClearDecision::kSaveFailed) {
          // Progress that cannot be kept must not look kept: stop at once,
          // with the old save untouched, and say why.
          gamelib::ShowErrorMessage("luminosk: cannot save progress to %s: %s", kSaveFileName,
                                    std::strerror(saveError));
          return 1;
        }
        switch (RunResult(state)) {
          case ResultEnd::kContinue:
            step = state.currentStage <= kStageCount ? Step::kStageSetup : Step::kStageSelect;
            break;
          case ResultEnd::kBack: step = Step::kStageSelect; break;
          case ResultEnd::kFrameCheck:
            gamelib::EndLibrary();
            return 0;
        }
        break;
      }
    }
  }
}
