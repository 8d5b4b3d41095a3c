#pragma once
// Emoji in chat and message texts, two ways:
//   - UIEmojiLabel, a label that replaces "[#name]" codes by a one-character placeholder and puts
//     a sprite of its emoji atlas over each placeholder once the text is laid out;
//   - EmoMgr, which replaces three-character codes ("#" and two characters) by a spacing string
//     and reports where each code landed in an ordinary label, for the scripts to place pictures.
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/routine.h"
#include "platform/ui/widgets.h"

namespace lifeshell {

struct UIEmojiShowData {
  int index = -1;  // character position of the placeholder in the processed text
  std::string key;
};

class UIEmojiLabel : public platform::ui::Label {
 public:
  static constexpr const char* kTypeName = "UIEmojiLabel";
  static constexpr const char* kPlaceholder = "\xE2\x80\xB1";  // U+2031

  platform::Weak<platform::ui::Atlas> emojAtlas;
  platform::Vector3 emojOffset{5, -2, 0};
  int emSpace = 0;  // kept for templates; not used
  int emCount = 0;  // kept for templates; not used

  // Code "[#" + sprite name + "]" -> sprite name, in the atlas's order.
  std::vector<std::pair<std::string, std::string>> pEmojData;
  std::vector<UIEmojiShowData> pEmojShowData;
  std::vector<platform::Weak<platform::ui::Sprite>> emojSprs;
  std::string curEmojText;
  platform::RoutineHandle cortoDrawEmoj;

  std::string printedText() override;
  void AddEmoj(int index, const std::string& key, int offset);
  void loadEmojAtlas();
  platform::Routine DrawEmoj(std::vector<platform::Vector3> verts, std::vector<platform::Vector2> uvs,
                             std::vector<platform::Color> cols);
  void cleanEmojs();

  static void Register(platform::ComponentRegistry& registry);

 protected:
  void awake() override;
  void onDestroy() override;
  void onFill(std::vector<platform::Vector3>& verts, std::vector<platform::Vector2>& uvs,
              std::vector<platform::Color>& cols) override;
};

// Static: the scripts fill AtlasDic and call SetEmo.
class EmoMgr {
 public:
  static std::vector<std::string> AtlasDic;
  static platform::Weak<platform::ui::Label> mLab;
  static std::string mText;
  static std::string mSpace;
  static std::vector<std::string> emoList;
  static std::vector<platform::Vector3> posList;
  static std::vector<platform::Vector3> verts;
  static std::vector<int> indices;

  static void SetEmo(platform::ui::Label* lab, const std::string& text, const std::string& space);
  // The parser: records the codes of `text` from the first one on, stopping at one not in AtlasDic.
  static void SetEmo(const std::string& text);
  static void UpdateCharacterPosition();
  static const std::vector<platform::Vector3>& PosList() { return posList; }
  static const std::vector<std::string>& EmoList() { return emoList; }
  // Forgets everything (tests).
  static void Reset();
};

// Kept for the scripts: nothing but an instance.
class UIEmojiWrapper {
 public:
  static UIEmojiWrapper& Instance();
};

}  // namespace lifeshell
