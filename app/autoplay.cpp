#include "autoplay.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/language_process.h"
#include "minigames/joyfulfruit.h"
#include "platform/audio/audio.h"
#include "net/game_msg.h"
#include "net/game_web_socket_client.h"
#include "net/net_process.h"
#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/engine/camera.h"
#include "platform/engine/renderers.h"
#include "platform/ui/controls.h"
#include "platform/ui/text_input.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/widgets.h"
#include "platform/video/video.h"
#include "sdk/app_util.h"
#include "sound/sound_process.h"
#include "start_scene.h"
#include "ui/loop_grid.h"
#include "update/update_ui.h"

namespace lifeshell {

namespace fs = std::filesystem;
using platform::SceneObject;

namespace {

constexpr int kHeartBeat = 1001;
constexpr int kHeartReply = 1002;
constexpr int kGameLogin = 4501;

bool startsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// "[#########...........]  45%"
std::string bar(int percent) {
  const auto filled = static_cast<std::size_t>(std::clamp(percent, 0, 100) / 5);
  std::string text(1, '[');
  text.append(filled, '#').append(20 - filled, '.').append("] ").append(std::to_string(percent)).append(1, '%');
  return text;
}

// The whole number at the end of a text ("正在下载37%" gives 37), or -1.
int trailingPercent(const std::string& text) {
  std::size_t end = text.size();
  if (end > 0 && text[end - 1] == '%') --end;
  std::size_t start = end;
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
  if (start == end) return -1;
  return std::stoi(text.substr(start, end - start));
}

}  // namespace

namespace {

// A package file's size and time of its last write: a download replaces the file.
using PackageStamp = std::pair<std::uintmax_t, fs::file_time_type>;

std::map<std::string, PackageStamp> packageFiles(const platform::Engine& engine) {
  std::map<std::string, PackageStamp> files;
  std::error_code ec;
  const fs::path folder = fs::path(engine.application().persistentDataPath()) / "assetbundles";
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file() || it->path().extension() == ".manifest") continue;
    const std::string name = fs::relative(it->path(), folder).generic_string();
    if (name == AppUtil::GetPlatformName()) continue;
    std::error_code statError;
    files[name] = {it->file_size(statError), it->last_write_time(statError)};
  }
  return files;
}

}  // namespace

struct Autoplay::State {
  State(platform::Engine& e, AutoplayOptions o) : engine(e), options(o) {}

  // The writable packages (manifests and the main manifest package left out) as the run began.
  std::map<std::string, PackageStamp> packagesAtStart;

  struct Click {
    platform::Weak<SceneObject> target;
    double at = 0;
    std::string what;
  };

  platform::Engine& engine;
  AutoplayOptions options;
  platform::log::Capture capture;
  platform::Engine::HookId hook = 0;
  std::set<std::string> open;                             // windows now open
  std::vector<std::pair<std::string, double>> firstSeen;  // window -> engine time, in order
  std::vector<platform::Weak<SceneObject>> pressed;      // pressed and still showing
  std::vector<Click> clicks;
  float barTarget = -1;
  int downloadShown = -1;
  std::string queueText;
  std::vector<std::string> queueTexts;
  NetProcess* watched = nullptr;
  int gameIn = 0, heartbeatReplies = 0, serverBeats = 0;
  bool gameLogin = false;
  bool done = false;
  // The language switch on the main screen: open the window, choose English, close it.
  bool languageOpened = false, languageChosen = false, languageClosed = false;
  // Then a chat line: keys tapped one by one, an emoji code through the input method, return.
  std::deque<std::string> typing;  // key names; "=text" is typed as text
  bool chatStarted = false, chatSent = false;
  std::int64_t nextKeyFrame = 0;
  // Then a screenshot shared to WeChat from the main screen's share button, and the window closed.
  bool shareOpened = false, sharePressed = false, shareRewarded = false, shareClosed = false;
  int sharesReported = 0;
  // Last, feedback: the feedback window opened, a text typed through the input method, sent,
  // and the window closed by the reply.
  bool feedbackOpened = false, feedbackTapped = false, feedbackTyped = false, feedbackSent = false;
  bool feedbackClosed = false;
  void watchFeedback();
  bool feedbackFinished();
  // After the feedback, the sample video: its window opened, its frames seen to move on in the
  // window's "_MainTex", closed; then the about window opened and closed.
  bool videoOpened = false, videoClosing = false, videoClosed = false;
  double videoFirstAt = -1, videoFirstTime = 0;
  std::shared_ptr<const platform::ui::Texture> videoFirstFrame;
  bool aboutOpened = false, aboutClosing = false, aboutClosed = false;
  void watchVideoAndAbout();
  bool videoAndAboutFinished();

  void say(const std::string& line) {
    std::fprintf(options.out, "%8.2f s  %s\n", engine.time(), line.c_str());
    std::fflush(options.out);
  }

  void frame();
  void narrate(const platform::log::Line& line);
  void watchWindows();
  void watchLaunch();
  void watchLogin();
  void watchConnection();
  void watchLanguage();
  void watchChat();
  void watchShare();
  bool languageFinished();
  bool shareFinished();
  // The flick through the main screen's shop list: press, six frames of movement, release.
  double shopSeenAt = -1;
  int flickFrame = -1;
  bool flickDone = false;
  platform::Vector3 flickFrom, flickStep;
  std::set<std::string> shopSeen;
  std::vector<std::string> shopCameIntoView;
  LoopGrid* shopList() const;
  void watchShop();
  bool shopFinished() const;
  // Then the room view's mini-games: one sweep of a finger across the fruit tree, and one drag
  // of the street strip with the mouse.
  int sweepFrame = -1, dragFrame = -1;
  bool harvestDone = false, streetDone = false;
  double sweepEndedAt = -1;
  int shouguoPlays = 0;
  std::map<std::uint32_t, double> voicesBusy;  // effect voices playing "shouguo" in the last frame, by time played
  void watchHarvest();
  void watchStreet();
  void countSounds();
  bool miniGamesFinished() const;
  void press(SceneObject* target, const std::string& what, double delay);
  void runClicks();
  SceneObject* window(const char* name) const { return engine.find(std::string(kWindowsRoot) + "/" + name); }
};

void Autoplay::State::frame() {
  std::erase_if(pressed, [](const platform::Weak<SceneObject>& p) {
    const SceneObject* o = p.get();
    return o == nullptr || !o->activeInHierarchy();
  });
  for (const auto& line : capture.lines()) narrate(line);
  capture.clear();
  watchWindows();
  watchLaunch();
  watchLogin();
  watchConnection();
  if (options.tour) {
    watchLanguage();
    watchChat();
    watchShare();
    watchShop();
  }
  countSounds();
  if (options.tour) {
    watchHarvest();
    watchStreet();
    watchFeedback();
    watchVideoAndAbout();
  }
  runClicks();
  const bool toured = !options.tour || (languageFinished() && shareFinished() && shopFinished() &&
                                        miniGamesFinished() && feedbackFinished() && videoAndAboutFinished());
  if (!done && gameLogin && heartbeatReplies >= options.heartbeats && toured) {
    done = true;
    say("the game has started");
    if (options.endWhenStarted) engine.application().quit(0);
  }

}

void Autoplay::State::narrate(const platform::log::Line& line) {
  const std::string& t = line.text;
  if (startsWith(t, "=====")) return;  // the share flow's own trace lines (logged as errors)
  if (startsWith(t, "filepath:")) {
    say("share: screenshot saved as " + fs::path(t.substr(9)).filename().string());
    return;
  }
  if (startsWith(t, "share successfully")) {
    ++sharesReported;
    say("share: the share SDK reports success");
    return;
  }
  if (startsWith(t, "uploaddata:") && t.find("\"logType\":\"share\"") != std::string::npos) {
    say("share: the share record goes to the data service");
    return;
  }
  if (startsWith(t, "poster:")) {
    say("share: poster (screenshot above the QR strip) saved as " + fs::path(t.substr(7)).filename().string());
    return;
  }
  if (line.level == platform::log::Level::Error) {
    say("! " + t);
  } else if (startsWith(t, "[game] ")) {
    say("  " + t.substr(7));
  } else if (startsWith(t, "localcrc:")) {
    say("launch: resources on the phone have version " + t.substr(9));
  } else if (startsWith(t, "getRealUserCenterServer")) {
    say("launch: the gateway named the user center; asking it for updates");
  } else if (startsWith(t, "CheckNeedUpdate localcrc:")) {
    const auto split = t.find("___servercrc:");
    const std::string local = t.substr(25, split == std::string::npos ? std::string::npos : split - 25);
    const std::string server = split == std::string::npos ? std::string() : t.substr(split + 13);
    say("launch: the server has version " + server + (local == server ? ": up to date" : ": packages to fetch"));
  } else if (startsWith(t, "==========update========infos====:")) {
    say("launch: the server's package list has arrived");
  } else if (startsWith(t, "=============================================Logined==OpenID===")) {
    say("login: the user center knows account " + t.substr(63));
  } else if (startsWith(t, "auth_resloginUnique:")) {
    say("login: the game server accepted the session");
  } else if (startsWith(t, "language changed to ")) {
    say("language: " + t.substr(20) + " chosen; the text tables are reloaded and the main screen refreshed");
  }
}

void Autoplay::State::watchWindows() {
  std::set<std::string> now;
  if (engine.find("WindowsRoot/Camera/Splash2UI")) now.insert("Splash2UI");
  if (SceneObject* root = engine.find(kWindowsRoot)) {
    for (std::size_t i = 0; i < root->childCount(); ++i) {
      SceneObject* child = root->child(i);
      if (child->activeSelf()) now.insert(child->name());
    }
  }
  for (const auto& name : now) {
    if (open.count(name)) continue;
    say("window " + name + " opened");
    if (std::none_of(firstSeen.begin(), firstSeen.end(), [&](const auto& f) { return f.first == name; }))
      firstSeen.emplace_back(name, engine.time());
  }
  for (const auto& name : open)
    if (!now.count(name)) say("window " + name + " closed");
  open = std::move(now);

  if (SceneObject* board = window("BillboradUI")) press(board->find("close"), "closes the announcement", 1.0);
  if (SceneObject* common = window("CommonUI"))
    if (SceneObject* dialog = common->find("dialog"); dialog && dialog->activeSelf())
      press(dialog->find("ok"), "confirms the dialog", 1.0);
}

void Autoplay::State::watchLaunch() {
  UpdateUI* ui = UpdateUI::instance;
  if (ui == nullptr) return;
  if (ui->prograssTargetValue != barTarget) {
    barTarget = ui->prograssTargetValue;
    say("launch: " + bar(static_cast<int>(barTarget * 100 + 0.5f)));
  }
  if (platform::ui::Label* label = ui->progressText.get()) {
    const int percent = trailingPercent(label->text);
    // A line per tenth of the download, and its end.
    if (percent >= 0 && (percent / 10 > downloadShown / 10 || (percent == 100 && downloadShown != 100))) {
      downloadShown = percent;
      say("download " + bar(percent) + "  " + label->text);
    }
  }
}

void Autoplay::State::watchLogin() {
  SceneObject* login = window("LoginStartUI");
  if (login == nullptr) return;
  // The age-notice buttons show once the publisher's login is done: then entering works.
  SceneObject* ready = login->find("ageButtons");
  if (SceneObject* enter = login->find("enter"); enter && enter->activeInHierarchy() && ready && ready->activeSelf())
    press(enter, "presses the enter button", 0.5);
  SceneObject* queue = login->find("queue");
  SceneObject* desc = login->find("queue/desc");
  auto* label = desc ? desc->getComponent<platform::ui::Label>() : nullptr;
  if (queue && queue->activeInHierarchy() && label && !label->text.empty() && label->text != queueText) {
    queueText = label->text;
    queueTexts.push_back(queueText);
    say("queue: " + queueText);
  }
}

// Once in the game, the player switches the language once through the main screen's button.
void Autoplay::State::watchLanguage() {
  if (!options.play || !gameLogin) return;
  SceneObject* main = window("MainUI");
  SceneObject* button = main ? main->find("language") : nullptr;
  if (button && !languageOpened) {
    languageOpened = true;
    press(button, "opens the language window", 1.0);
  }
  SceneObject* languages = window("LanguageUI");
  if (!languages) return;
  if (!languageChosen) {
    if (SceneObject* english = languages->find("english")) {
      languageChosen = true;
      press(english, "chooses English", 1.0);
    }
  } else if (!languageClosed && LanguageProcess::getLanguage() == "english") {
    languageClosed = true;
    press(languages->find("close"), "closes the language window", 1.0);
  }
}

// True when there is no language switch or chat line to make, or they have been made.
bool Autoplay::State::languageFinished() {
  SceneObject* main = window("MainUI");
  if (!options.play || !main || !main->find("language")) return true;
  return languageClosed && !window("LanguageUI") && (chatSent || !main->find("chatInput"));
}

void Autoplay::State::watchChat() {
  SceneObject* main = window("MainUI");
  SceneObject* field = main && languageClosed && !window("LanguageUI") ? main->find("chatInput") : nullptr;
  auto* input = field ? field->getComponent<platform::ui::TextInput>() : nullptr;
  if (!options.play || !input || chatSent) return;
  if (!chatStarted) {
    chatStarted = true;
    press(field, "taps the chat field", 1.0);
    typing = {"h", "i", "space", "=[#dot]", "return"};
    return;
  }
  if (!input->isSelected() || engine.frameCount() < nextKeyFrame) return;
  if (typing.front() == "h") say("player types \"hi \" on the keys, \"[#dot]\" through the input method, then return");
  const std::string step = typing.front();
  typing.pop_front();
  if (step.front() == '=') input->type(step.substr(1));
  else engine.input().keyTap(step);
  nextKeyFrame = engine.frameCount() + 3;  // a tap is down one frame and up the next
  if (typing.empty()) chatSent = true;
}

// After the chat line, the player shares a screenshot of the main screen to WeChat, waits for
// the reward of the successful share, then closes the share window.
void Autoplay::State::watchShare() {
  SceneObject* main = window("MainUI");
  SceneObject* button = main ? main->find("share") : nullptr;
  if (!options.play || !button || !chatSent) return;
  if (!shareOpened) {
    shareOpened = true;
    press(button, "shares a screenshot", 1.0);
    return;
  }
  SceneObject* ui = window("ShareUI");
  if (!ui) return;
  if (!sharePressed) {
    if (SceneObject* wechat = ui->find("weixin")) {
      sharePressed = true;
      press(wechat, "shares it to WeChat", 1.0);
    }
    return;
  }
  // The reward comes twice: when the share starts and when the SDK reports success.
  if (!shareRewarded && sharesReported >= 1) {
    shareRewarded = true;
    press(ui->find("close"), "closes the share window", 1.0);
  }
  if (shareRewarded && !shareClosed && !ui->activeInHierarchy()) shareClosed = true;
}

bool Autoplay::State::shareFinished() {
  SceneObject* main = window("MainUI");
  if (!options.play || !main || !main->find("share")) return true;
  return shareClosed || (shareRewarded && !window("ShareUI"));
}

// After the shop and the mini-games, the player writes feedback: opens the window from the main screen, taps the
// field, types a line through the input method and sends it; the reply's notice closes it.
void Autoplay::State::watchFeedback() {
  SceneObject* main = window("MainUI");
  SceneObject* button = main ? main->find("feedback") : nullptr;
  // The window would cover the shop list and the mini-games: it waits for the flick (or for a
  // screen without a shop) and the games.
  if (!button) return;
  const bool shopDone = flickDone || !main->find("shopArea/shop/items");
  if (!options.play || !gameLogin || !languageFinished() || !shareFinished() || !shopDone ||
      !miniGamesFinished() || feedbackClosed)
    return;
  if (!feedbackOpened) {
    feedbackOpened = true;
    press(button, "opens the feedback window", 1.0);
    return;
  }
  SceneObject* ui = window("FeedBackUI");
  if (!ui) return;
  SceneObject* field = ui->find("content/input");
  auto* input = field ? field->getComponent<platform::ui::TextInput>() : nullptr;
  if (!input) return;
  if (!feedbackTapped) {
    feedbackTapped = true;
    press(field, "taps the feedback field", 1.0);
    return;
  }
  if (!feedbackTyped) {
    if (!input->isSelected()) return;
    feedbackTyped = true;
    const std::string text = "The town is lovely, thank you!";
    say("player types \"" + text + "\" through the input method");
    input->type(text);
    return;
  }
  if (!feedbackSent) {
    SceneObject* send = ui->find("content/SubmitBtn");
    if (send && send->activeSelf()) {
      feedbackSent = true;
      press(send, "sends the feedback", 1.0);
    }
    return;
  }
  if (!ui->activeInHierarchy()) feedbackClosed = true;
}

bool Autoplay::State::feedbackFinished() {
  SceneObject* main = window("MainUI");
  if (!options.play || !main || !main->find("feedback")) return true;
  // The reply's notice is read and confirmed before the run ends.
  SceneObject* common = window("CommonUI");
  SceneObject* dialog = common ? common->find("dialog") : nullptr;
  if (dialog && dialog->activeSelf()) return false;
  return feedbackClosed || (feedbackSent && !window("FeedBackUI"));
}

void Autoplay::State::watchVideoAndAbout() {
  SceneObject* main = window("MainUI");
  SceneObject* videoButton = main ? main->find("video") : nullptr;
  SceneObject* aboutButton = main ? main->find("about") : nullptr;
  if (!options.play || !videoButton || !feedbackFinished() || !feedbackOpened) return;
  if (!videoOpened) {
    videoOpened = true;
    press(videoButton, "opens the video window", 1.0);
    return;
  }
  SceneObject* video = window("PlayVideoUI");
  if (!videoClosed) {
    // A closed window is hidden or gone.
    if (videoClosing) videoClosed = !video || !video->activeInHierarchy();
    if (videoClosing || !video || !video->activeInHierarchy()) return;
    const auto* renderer = video->getComponent<platform::Renderer>();
    const auto* player = video->getComponent<platform::video::VideoPlayer>();
    std::shared_ptr<const platform::ui::Texture> frame;
    if (renderer)
      if (const auto it = renderer->textures.find("_MainTex"); it != renderer->textures.end()) frame = it->second;
    if (!player || !frame) {
      // Nothing in the texture after two seconds: the clip did not play; the window closes anyway.
      if (videoFirstAt < 0) videoFirstAt = engine.time();
      if (engine.time() - videoFirstAt > 2.0 && !videoFirstFrame) {
        say("! video: nothing was played into \"_MainTex\"");
        videoClosing = true;
        press(video->find("close"), "closes the video window", 0.5);
      }
      return;
    }
    if (!videoFirstFrame) {
      videoFirstFrame = frame;
      videoFirstAt = engine.time();
      videoFirstTime = player->frameTime();
      return;
    }
    if (engine.time() - videoFirstAt < 1.0) return;
    const bool moved = frame != videoFirstFrame && player->frameTime() != videoFirstTime;
    if (options.snapshot) options.snapshot("PlayVideoUI-playing");
    say(fmt::format("  video: \"_MainTex\" holds {}x{} frames; the frame at {:.2f} s of the clip gave way to the one at "
                    "{:.2f} s{}",
                    frame->width, frame->height, videoFirstTime, player->frameTime(),
                    moved ? "" : " (no new frame: the clip stands still)"));
    videoClosing = true;
    press(video->find("close"), "closes the video window", 0.5);
    return;
  }
  if (!aboutButton) return;
  if (!aboutOpened) {
    aboutOpened = true;
    press(aboutButton, "opens the about window", 1.0);
    return;
  }
  SceneObject* about = window("AboutUSUI");
  if (aboutClosing) aboutClosed = !about || !about->activeInHierarchy();
  if (aboutClosing || !about || !about->activeInHierarchy()) return;
  aboutClosing = true;
  press(about->find("close"), "closes the about window", 1.0);
}

bool Autoplay::State::videoAndAboutFinished() {
  SceneObject* main = window("MainUI");
  if (!options.play || !main) return true;
  const bool video = !main->find("video") || videoClosed;
  const bool about = !main->find("about") || aboutClosed;
  return video && about;
}

LoopGrid* Autoplay::State::shopList() const {
  SceneObject* main = window("MainUI");
  SceneObject* items = main ? main->find("shopArea/shop/items") : nullptr;
  auto* list = items ? items->getComponent<LoopGrid>() : nullptr;
  return list && list->indexMax > 0 && list->sView && list->panel ? list : nullptr;
}

// After the language switch, the chat line and the share, the player flicks the shop list up
// once; the transcript names the goods whose rows came into the list's view while it moved.
void Autoplay::State::watchShop() {
  if (!options.play || !gameLogin || flickDone || !languageFinished() || !shareFinished()) return;
  LoopGrid* list = shopList();
  if (!list) return;
  auto seenRows = [&](bool before) {
    for (SceneObject* row : list->items()) {
      const auto* sprite = row && row->activeInHierarchy() ? row->getComponent<platform::ui::Widget>() : nullptr;
      const SceneObject* name = row ? row->find("label") : nullptr;
      const auto* label = name ? name->getComponent<platform::ui::Label>() : nullptr;
      if (!sprite || !label || !sprite->isVisible()) continue;
      if (shopSeen.insert(label->text).second && !before) shopCameIntoView.push_back(label->text);
    }
  };
  if (flickFrame < 0) {
    if (shopSeenAt < 0) shopSeenAt = engine.time();
    if (engine.time() < shopSeenAt + 1.0) return;
    seenRows(true);
    const platform::ui::Rect clip = list->panel->worldClipRect();
    const platform::Vector3 middle{(clip.xMin + clip.xMax) / 2, (clip.yMin + clip.yMax) / 2, 0};
    SceneObject* cameraObject = engine.find("WindowsRoot/Camera");
    const auto* camera = cameraObject ? cameraObject->getComponent<platform::Camera>() : nullptr;
    flickFrom = camera ? camera->worldToScreenPoint(middle) : middle;
    const platform::Vector3 up = camera ? camera->worldToScreenPoint(middle + platform::Vector3{0, 60, 0}) : middle + platform::Vector3{0, 60, 0};
    flickStep = up - flickFrom;
    engine.input().pointerDown(flickFrom);
    flickFrame = 0;
    say("player flicks the shop list (" + std::to_string(list->indexMax) + " goods) upwards");
    return;
  }
  ++flickFrame;
  if (flickFrame <= 6) {
    const platform::Vector3 at = flickFrom + flickStep * static_cast<float>(flickFrame);
    if (flickFrame < 6) engine.input().pointerMove(at);
    else engine.input().pointerUp(at);
  }
  seenRows(false);
  const platform::ui::ScrollView* view = list->sView.get();
  if (flickFrame <= 8 || (view && view->isMoving())) return;
  flickDone = true;
  std::string names;
  for (const std::string& n : shopCameIntoView) names += (names.empty() ? "" : ", ") + n;
  const int top = list->GetShowStartIndex();
  say("shop: " + std::to_string(shopCameIntoView.size()) + " goods came into view: " + names);
  say("shop: the list came to rest showing goods " + std::to_string(top + 1) + " to " +
      std::to_string(std::min(top + list->defaultShowMaxLine, list->indexMax)) + " of " +
      std::to_string(list->indexMax));
}

// True when there is no shop list to flick, or it has been flicked.
bool Autoplay::State::shopFinished() const {
  if (!options.play || !window("MainUI")) return true;
  return flickDone || shopList() == nullptr;
}

void Autoplay::State::countSounds() {
  std::map<std::uint32_t, double> now;
  for (const auto& voice : SoundProcess::m_aAudioPlayList) {
    const platform::audio::AudioSource* v = voice.get();
    if (!v || !v->enabled() || !v->isPlaying() || !v->clip || v->clip->name != "shouguo") continue;
    const std::uint32_t id = voice.handle().index;
    now[id] = v->time();
    // A voice not busy before, or one that started again (freed and taken in one frame).
    if (const auto before = voicesBusy.find(id); before == voicesBusy.end() || v->time() < before->second) ++shouguoPlays;
  }
  voicesBusy = std::move(now);
}

// The finger goes down left of the first fruit, crosses the tree in 40 frames and lifts; once
// the last fruit has floated away, the transcript tells what was harvested and heard.
void Autoplay::State::watchHarvest() {
  if (!options.play || harvestDone || !shopFinished() || !languageFinished() || !shareFinished()) return;
  SceneObject* tree = engine.find("RoomStage/RoomView/FruitTree");
  auto* game = tree ? tree->getComponent<Joyfulfruit>() : nullptr;
  const auto* camera = platform::Camera::main(engine);
  if (!game || !camera) return;
  const SceneObject* first = tree->find("Joyfulfruit/fruit1");
  const SceneObject* last = tree->find("Joyfulfruit/fruit20");
  if (!first || !last) return;
  const platform::Vector3 from = camera->worldToScreenPoint(first->position()) - platform::Vector3{60, 0, 0};
  const platform::Vector3 to = camera->worldToScreenPoint(last->position()) + platform::Vector3{60, 0, 0};
  constexpr int kSteps = 40;
  if (sweepFrame < 0) {
    say("player sweeps a finger across the fruit tree (" + std::to_string(game->ShowingFruits()) + " fruits)");
    engine.input().touchDown(0, {from.x, from.y});
    sweepFrame = 0;
    return;
  }
  if (sweepFrame < kSteps) {
    ++sweepFrame;
    const platform::Vector3 at = from + (to - from) * (static_cast<float>(sweepFrame) / kSteps);
    if (sweepFrame < kSteps) engine.input().touchMove(0, {at.x, at.y});
    else {
      engine.input().touchUp(0, {at.x, at.y});
      sweepEndedAt = engine.time();
    }
    return;
  }
  // The last harvest animation ends a second after its fruit was touched.
  if (engine.time() < sweepEndedAt + 1.5 && game->ShowingFruits() > 0) return;
  harvestDone = true;
  const SceneObject* yuan = tree->parent() ? tree->parent()->find("RoomTexture/Yuan") : nullptr;
  say("harvest: " + std::to_string(game->dictFruitDic.size()) + " fruits harvested in one sweep, " +
      std::to_string(game->ShowingFruits()) + " left; \"shouguo\" played " + std::to_string(shouguoPlays) +
      " times; \"Yuan\" " + (yuan && !yuan->activeSelf() ? "hidden" : "still showing"));
}

// Then the street strip: pressed right of the middle, dragged 300 pixels left in six frames and
// let go; it coasts to rest.
void Autoplay::State::watchStreet() {
  if (!options.play || !harvestDone || streetDone) return;
  SceneObject* strip = engine.find("RoomStage/StreetView/strip");
  auto* street = strip ? strip->getComponent<HuaDongTest>() : nullptr;
  const auto* camera = platform::Camera::main(engine);
  if (!street || !camera) {
    streetDone = true;
    return;
  }
  const platform::Vector3 start = camera->worldToScreenPoint(strip->position()) + platform::Vector3{150, 0, 0};
  if (dragFrame < 0) {
    say("player drags the street strip 300 px to the left (it stands at x = " +
        fmt::format("{:.1f}", strip->localPosition().x) + ")");
    engine.input().pointerDown(start);
    dragFrame = 0;
    return;
  }
  if (dragFrame < 6) {
    ++dragFrame;
    const platform::Vector3 at = start - platform::Vector3{50.0f * static_cast<float>(dragFrame), 0, 0};
    if (dragFrame < 6) engine.input().pointerMove(at);
    else engine.input().pointerUp(at);
    return;
  }
  if (street->isDown || street->Speed != 0) return;
  streetDone = true;
  say("street: the strip coasted to rest at x = " + fmt::format("{:.1f}", strip->localPosition().x) +
      " (between " + fmt::format("{:.0f}", street->yRightBoundary) + " and " +
      fmt::format("{:.0f}", street->xLeftBoundary) + ")");
}

// True when there is no room view to play in, or both games have been played.
bool Autoplay::State::miniGamesFinished() const {
  if (!options.play || !window("MainUI") || !engine.find("RoomStage")) return true;
  return harvestDone && streetDone;
}

void Autoplay::State::watchConnection() {
  NetProcess* net = NetProcess::It;
  if (net == nullptr || net == watched || !net->webSocketClient) return;
  watched = net;
  // Messages arrive on the main thread; seeing them first changes nothing for the service.
  DNet::LuaFunctionMessage deliver = net->webSocketClient->onReceiveMessageFn;
  net->webSocketClient->onReceiveMessageFn = [this, deliver](const GameMsg& msg) {
    ++gameIn;
    if (msg.code == kHeartReply) {
      ++heartbeatReplies;
      say("heartbeat: the server answered (" + std::to_string(heartbeatReplies) + ")");
    } else if (msg.code == kHeartBeat) {
      ++serverBeats;
      say("heartbeat: the server's beat, answered");
    } else if (msg.code == kGameLogin) {
      gameLogin = true;
    }
    if (deliver) deliver(msg);
  };
}

// One press per showing: a button that hides and shows again is pressed again.
void Autoplay::State::press(SceneObject* target, const std::string& what, double delay) {
  if (!options.play || target == nullptr) return;
  if (std::any_of(pressed.begin(), pressed.end(), [&](const auto& p) { return p.get() == target; })) return;
  pressed.emplace_back(target);
  clicks.push_back(Click{platform::Weak<SceneObject>(target), engine.time() + delay, what});
}

void Autoplay::State::runClicks() {
  SceneObject* camera = engine.find("WindowsRoot/Camera");
  auto* input = camera ? camera->getComponent<platform::ui::PointerInput>() : nullptr;
  for (auto it = clicks.begin(); it != clicks.end();) {
    if (it->at > engine.time()) {
      ++it;
      continue;
    }
    if (SceneObject* target = it->target.get(); target && input) {
      say("player " + it->what);
      if (!input->click(*target)) say("! the button could not be pressed");
    }
    it = clicks.erase(it);
  }
}

Autoplay::Autoplay(platform::Engine& engine, AutoplayOptions options)
    : state_(std::make_unique<State>(engine, options)) {
  State* s = state_.get();
  s->packagesAtStart = packageFiles(engine);
  s->hook = engine.addFrameHook([s] { s->frame(); });
  s->say("lifeshell demo: " + engine.application().identifier() + " " + engine.application().version());
}

Autoplay::~Autoplay() = default;

bool Autoplay::finished() const { return state_->done; }

void Autoplay::summary(double wallSeconds) {
  State& s = *state_;
  for (const auto& line : s.capture.lines()) s.narrate(line);
  s.capture.clear();
  std::fprintf(s.options.out, "\nsummary\n");
  std::string stages;
  for (const auto& [name, time] : s.firstSeen) {
    char item[96];
    std::snprintf(item, sizeof item, "%s%s %.1f s", stages.empty() ? "" : ", ", name.c_str(), time);
    stages += item;
  }
  std::fprintf(s.options.out, "  windows opened:   %s\n", stages.empty() ? "none" : stages.c_str());
  // What this run wrote: packages that are new or changed since the run began.
  std::vector<std::string> downloaded;
  for (const auto& [name, stamp] : packageFiles(s.engine))
    if (const auto before = s.packagesAtStart.find(name); before == s.packagesAtStart.end() || before->second != stamp)
      downloaded.push_back(name);
  std::sort(downloaded.begin(), downloaded.end());
  std::string list;
  for (const auto& name : downloaded) list += (list.empty() ? "" : ", ") + name;
  std::fprintf(s.options.out, "  packages fetched: %zu%s%s\n", downloaded.size(), list.empty() ? "" : " (",
               list.empty() ? "" : (list + ")").c_str());
  std::fprintf(s.options.out, "  queue:            %zu position%s shown\n", s.queueTexts.size(),
               s.queueTexts.size() == 1 ? "" : "s");
  std::fprintf(s.options.out, "  game connection:  %s, %d messages in, %d heartbeat replies, %d server beats\n",
               s.gameLogin ? "logged in" : "not logged in", s.gameIn, s.heartbeatReplies, s.serverBeats);
  std::fprintf(s.options.out, "  engine time:      %.2f s over %lld frames; wall time %.2f s\n", s.engine.time(),
               static_cast<long long>(s.engine.frameCount() + 1), wallSeconds);
  std::fflush(s.options.out);
}

}  // namespace lifeshell
