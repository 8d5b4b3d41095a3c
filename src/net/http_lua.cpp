// Scripts' view of the signed-HTTP pieces: the global tables DataForm, SecurityUtil,
// ZtToolHelper, HttpProcess, HttpMsgType, ErrorCode, the shared constant tables and GongGao.
#include "core/lua_bindings.h"

#include <memory>

#include "core/data_form.h"
#include "net/http_components.h"
#include "net/http_msg_type.h"
#include "net/http_process.h"
#include "net/security_util.h"
#include "net/zt_tool_helper.h"
#include "update/file_utility.h"
#include "platform/lua/binding.h"
#include "platform/engine/object_lua.h"

namespace lifeshell {
namespace lua = platform::lua;

namespace {

using ScriptCallback = lua::Function<void(std::string)>;

// A field value as scripts give it: texts as they stand, whole numbers in decimal.
std::string fieldText(lua_State* L, const lua::Ref& value) {
  // The value goes on the stack for the type checks and comes off again on each way out, so
  // callers find the stack as they left it. Nil gives an empty text; booleans, tables and other
  // types raise a script error.
  value.push(L);
  std::string text;
  // Integers are tested first and printed without passing through a floating-point number, so long
  // ids keep all their digits.
  if (lua_isinteger(L, -1)) {
    text = std::to_string(lua_tointeger(L, -1));
  } else if (lua_type(L, -1) == LUA_TNUMBER) {
    const lua_Number n = lua_tonumber(L, -1);
    const auto whole = static_cast<long long>(n);
    // A float that holds a whole number is written without a fraction, so 3.0 gives "3"; 2.5
    // becomes 2 in the cast, fails the comparison and is written by Lua as "2.5".
    if (static_cast<lua_Number>(whole) == n) {
      text = std::to_string(whole);
    } else {
      text = lua_tostring(L, -1);
    }
  } else if (lua_type(L, -1) == LUA_TSTRING) {
    std::size_t length = 0;
    const char* s = lua_tolstring(L, -1, &length);
    // The length comes from Lua, so a text with zero bytes inside is copied whole.
    text.assign(s, length);
  } else if (!lua_isnil(L, -1)) {
    lua_pop(L, 1);
    throw lua::Error("a form value must be a text or a number");
  }
  lua_pop(L, 1);
  return text;
}

// The fields of a DataForm or of a plain table of names to values (in the table's order,
// which does not matter to the signature).
SecurityUtil::Parameters parametersOf(lua_State* L, const lua::Ref& source) {
  // Accepts either a bound object or a plain table and returns the pairs that
  // SignRequestByMd5Method signs. Nil, or a null form, gives an empty list, while any other plain
  // value is a script error.
  source.push(L);
  const int index = lua_gettop(L);
  // A bound object is recognised before the table test and is then read as a DataForm.
  if (lua::detail::toBox(L, index) != nullptr) {
    lua_pop(L, 1);
    source.push(L);
    DataForm* form = lua::Stack<DataForm*>::get(L, -1);
    lua_pop(L, 1);
    return form != nullptr ? form->Data() : SecurityUtil::Parameters{};
  }
  SecurityUtil::Parameters parameters;
  if (lua_type(L, index) == LUA_TTABLE) {
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
      lua_pushvalue(L, -2);  // keep the key for lua_next: convert a copy
      // The stack holds key, value and key copy at this point. The first pop takes the copy and
      // the second the value, which leaves the original key on top, where lua_next needs it to
      // find the following entry. Swapping the two lines would swap names and values.
      std::string key = fieldText(L, lua::Ref::pop(L));
      std::string value = fieldText(L, lua::Ref::pop(L));
      // Keys go through the same conversion as values, so an entry at index 1 gets the name "1".
      parameters.emplace_back(std::move(key), std::move(value));
    }
  } else if (!lua_isnil(L, index)) {
    lua_pop(L, 1);
    throw lua::Error("parameters must be a DataForm or a table");
  }
  lua_pop(L, 1);
  return parameters;
}

// A missing script callback becomes an empty HttpCallBack instead of a wrapper around nothing, so
// the receiver can still test whether there is anyone to call.
HttpCallBack replyCallback(ScriptCallback callback) {
  if (!callback) return {};
  return HttpCallBack([callback = std::move(callback)](const std::string& text) { callback(text); });
}

// Turns a call made before HttpProcess exists into a script error instead of a null dereference.
// The bindings below that need the object itself go through here.
HttpProcess& instance() {
  if (HttpProcess::Instance == nullptr) throw lua::Error("HttpProcess has not been created");
  return *HttpProcess::Instance;
}

// The form is copied, so the request has its own DataForm and does not depend on the lifetime of
// the script's object. No form gives nullopt, which stays distinct from a form without fields.
std::optional<DataForm> formOf(DataForm* form) {
  if (form == nullptr) return std::nullopt;
  return *form;
}

void bindDataForm(lua_State* L) {
  lua::Class<DataForm>(L, "DataForm")
      .constructor<>()
      .method("AddField",
              [](lua_State* L, DataForm& self, std::string_view name, lua::Ref value) {
                return self.AddField(name, std::string_view(fieldText(L, value)));
              })
      .method("Get", [](const DataForm& self) { return self.Get(); })
      .method("Has", [](const DataForm& self, std::string_view name) { return self.Has(name); })
      .method("Count", [](const DataForm& self) { return static_cast<int>(self.size()); })
      .method("GetDic", [](lua_State* L, const DataForm& self) {
        // The result is a new table, so changes a script makes to it do not reach the form. If a
        // name occurred twice, the later value would replace the earlier one.
        lua_createtable(L, 0, static_cast<int>(self.size()));
        for (const auto& [name, value] : self.Data()) {
          lua_pushlstring(L, value.data(), value.size());
          lua_setfield(L, -2, name.c_str());
        }
        return lua::Ref::pop(L);
      });
}

// The closures that need settings hold the shared pointer, so the folders and the initialisation
// vector live as long as the bound functions do.
void bindSecurity(lua_State* L, const std::shared_ptr<const HttpLuaSettings>& settings) {
  lua::Class<SecurityUtil>(L, "SecurityUtil")
      .function("SignRequestByMd5Method",
                [](lua_State* L, lua::Ref parameters, std::string_view secret) {
                  return SecurityUtil::SignRequestByMd5Method(parametersOf(L, parameters), secret);
                })
      .function("GetMd5HashFromStr", [](std::string_view text) { return SecurityUtil::GetMd5HashFromStr(text); })
      .function("GetMd5HashFromBytes", [](std::string_view data) { return SecurityUtil::GetMd5HashFromBytes(data); })
      .function("GetMd5HashFromFile",
                [settings](const std::string& fileName) {
                  std::string path;
                  // Folders are tried in order and the first that accepts the path wins. Whether
                  // the file exists is not tested here, so a relative name such as "a.txt" is
                  // taken from the first folder that accepts it, even if the file lies in a later
                  // one.
                  for (const auto& folder : settings->readableFolders) {
                    path = PathInsideFolder(folder, fileName);
                    if (!path.empty()) break;
                  }
                  if (path.empty()) throw lua::Error("file is outside the readable folders: " + fileName);
                  auto digest = SecurityUtil::GetMd5HashFromFile(path);
                  // An unreadable file reaches the script as an error to catch, not as an empty
                  // digest that could be mistaken for a result.
                  if (!digest.ok()) throw lua::Error(digest.error);
                  return digest.text;
                })
      .function("Getmd5JiaMi", [](std::string_view t, std::string_view u, std::string_view a, std::string_view b) {
        return SecurityUtil::Getmd5JiaMi(t, u, a, b);
      })
      .function("DESEncode1", [](std::string_view s, std::string_view k) { return SecurityUtil::DESEncode1(s, k); })
      .function("DESDecode1", [](std::string_view s, std::string_view k) { return SecurityUtil::DESDecode1(s, k); })
      .function("DESEncode",
                [](std::string_view s, std::string_view k) {
                  auto cipher = SecurityUtil::DESEncode(s, k);
                  // Failure is raised as a script error, so a returned text is always a finished
                  // cipher.
                  if (!cipher.ok()) throw lua::Error(cipher.error);
                  return cipher.text;
                })
      .function("DESDecode",
                [settings](std::string_view s, std::string_view k) {
                  // The initialisation vector comes from the settings; scripts pass just the text
                  // and the key.
                  return SecurityUtil::DESDecode(s, k, settings->aesIv);
                })
      .function("EncryptBase64", [](std::string_view s) { return SecurityUtil::EncryptBase64(s); })
      .function("DecryptBase64", [](std::string_view s) { return SecurityUtil::DecryptBase64(s); });

  lua::Class<ZtToolHelper>(L, "ZtToolHelper")
      .function("Base64Encode", [](std::string_view s) { return ZtToolHelper::Base64Encode(s); })
      .function("Base64Decode", [](std::string_view s) {
        auto text = ZtToolHelper::Base64Decode(s);
        if (!text.ok()) throw lua::Error(text.error);
        return text.text;
      });
}

void bindHttpProcess(lua_State* L, const std::shared_ptr<const HttpLuaSettings>& settings) {
  lua::Class<HttpProcess>(L, "HttpProcess")
      // Post(cmd, form, callback, obj, process, isNewWork) and Post(cmd, callback).
      .function("Post",
                [](lua_State* L, std::string_view cmd, lua::Ref second, lua::Ref third,
                   platform::SceneObject* obj, std::optional<bool> process,
                   std::optional<bool> isNewWork) {
                  // The type of the second argument selects the form of the call. With a function
                  // there, it is the callback, and obj, process and isNewWork are ignored even if
                  // given.
                  if (second.isFunction()) {
                    second.push(L);
                    auto callback = ScriptCallback::fromStack(L, -1);
                    lua_pop(L, 1);
                    HttpProcess::Post(cmd, replyCallback(std::move(callback)));
                    return;
                  }
                  second.push(L);
                  DataForm* form = lua::Stack<DataForm*>::get(L, -1);
                  lua_pop(L, 1);
                  third.push(L);
                  auto callback = ScriptCallback::fromStack(L, -1);
                  lua_pop(L, 1);
                  // Left-out flags count as false, and a nil form travels on as nullopt.
                  HttpProcess::Post(cmd, formOf(form), replyCallback(std::move(callback)), obj,
                                    process.value_or(false), isNewWork.value_or(false));
                })
      .function("SendPost",
                [](std::string_view cmd, DataForm* form, ScriptCallback callback,
                   std::optional<bool> process, platform::SceneObject* obj,
                   std::optional<bool> isNewWork) {
                  // Takes the same values as Post but in another order: process comes before obj.
                  // A nil form becomes an empty DataForm here, where Post passes nullopt.
                  HttpProcess::SendPost(cmd, form != nullptr ? *form : DataForm(),
                                        replyCallback(std::move(callback)), process.value_or(false),
                                        obj, isNewWork.value_or(false));
                })
      .function("SendHttp",
                [](std::string url, lua::Function<void(bool, std::string)> cb, DataForm* form,
                   std::optional<bool> isNewWork) {
                  HttpProcess::ResultCallback done;
                  // Without a script function `done` stays empty, so no wrapper tries to call nil.
                  if (cb) done = [cb](bool ok, const std::string& text) { cb(ok, text); };
                  instance().SendHttp(std::move(url), std::move(done), formOf(form),
                                      isNewWork.value_or(false));
                })
      .function("SetGameSeverUrl", [](std::string url) { instance().SetGameSeverUrl(std::move(url)); })
      .function("GetUrl", [] { return HttpProcess::GetUrl(); })
      .function("SetNewWorkHost", [](std::string host) { instance().setNewWorkHost(std::move(host)); })
      .function("GetNewWorkHost", [] { return instance().newWorkHost(); })
      .function("checkIsServerCloseed", [](std::string_view text) { instance().checkIsServerCloseed(text); })
      .function("IsServerClosed", [] { return HttpProcess::Instance != nullptr && HttpProcess::Instance->isServerClosed; })
      .function("SetServerClosed", [](bool closed) { instance().isServerClosed = closed; })
      .function("DownloadFile",
                [settings](std::string url, const std::string& localPath,
                           lua::Function<void(bool, std::string)> cb) {
                  // The path that PathInsideFolder returns is the one handed on, not the script's
                  // text, so the file written is the one that was checked. An empty result means
                  // the path leaves the writable folder, and the download is refused before it
                  // starts.
                  const std::string path = PathInsideFolder(settings->writableFolder, localPath);
                  if (path.empty()) throw lua::Error("download path is outside the data folder: " + localPath);
                  HttpProcess::ResultCallback done;
                  if (cb) done = [cb](bool ok, const std::string& text) { cb(ok, text); };
                  instance().DownloadFile(std::move(url), path, std::move(done));
                })
      .function("DownloadFileApk",
                [settings](std::string url, const std::string& localPath, lua::Function<void(std::string)> cb) {
                  // Same folder check as DownloadFile, but the callback differs: it takes one text
                  // and no success flag, so a script cannot share one handler between the two
                  // without care.
                  const std::string path = PathInsideFolder(settings->writableFolder, localPath);
                  if (path.empty()) throw lua::Error("download path is outside the data folder: " + localPath);
                  std::function<void(const std::string&)> progress;
                  if (cb) progress = [cb](const std::string& text) { cb(text); };
                  instance().DownloadFileApk(std::move(url), path, std::move(progress));
                });
}

// Fills the table at `path` with name and text pairs, then records it under that path. pushPath
// leaves the table on the stack, and the pop after the loop removes it.
template <std::size_t N>
void bindTexts(lua_State* L, const char* path, const std::array<NamedText, N>& texts) {
  lua::detail::pushPath(L, path);
  for (const auto& entry : texts) {
    lua_pushlstring(L, entry.value.data(), entry.value.size());
    // lua_setfield needs a zero-terminated name, hence the std::string; the value above is pushed
    // with its length and needs no terminator.
    lua_setfield(L, -2, std::string(entry.name).c_str());
  }
  lua_pop(L, 1);
  lua::recordTable(L, path);
}

void bindCatalogue(lua_State* L) {
  bindTexts(L, "HttpMsgType", HttpMsgType::All());
  // ErrorCode is filled in two steps: the texts here, then the integers Illegible and Success by
  // bindEnum under the same table name.
  bindTexts(L, "ErrorCode", ErrorCode::Texts());
  lua::bindEnum<int>(L, "ErrorCode", {{"Illegible", ErrorCode::Illegible}, {"Success", ErrorCode::Success}});
  lua::bindEnum<int>(L, "GenderType",
                     {{"MAIL", GenderType::MAIL}, {"FEMAIL", GenderType::FEMAIL}, {"UNKNOWN", GenderType::UNKNOWN}});
  lua::bindEnum<int>(L, "CheckStatus",
                     {{"applyIng", CheckStatus::applyIng}, {"Adopt", CheckStatus::Adopt}, {"Refuse", CheckStatus::Refuse}});
  lua::bindEnum<int>(L, "MarryStatus",
                     {{"Unmarried", MarryStatus::Unmarried}, {"Marry", MarryStatus::Marry},
                      {"Divorce", MarryStatus::Divorce}, {"DivorceIng", MarryStatus::DivorceIng}});
  lua::bindEnum<std::int64_t>(L, "RoleCode", {{"wangfuguiId", RoleCode::wangfuguiId}});
  lua::bindEnum<UserSource>(L, "UserSource",
                            {{"NONE", UserSource::NONE}, {"Tourist", UserSource::Tourist},
                             {"Weixin", UserSource::Weixin}, {"Account", UserSource::Account},
                             {"FaceBook", UserSource::FaceBook}, {"IOS", UserSource::IOS},
                             {"Google", UserSource::Google}});
}

}  // namespace

// The settings move into one constant shared object, which the security and process bindings
// capture; later changes to the caller's copy have no effect on scripts. GongGao names
// platform::Component as its base, so that class has to be known to the runtime by then.
void bindHttp(lua_State* L, HttpLuaSettings settings) {
  const auto shared = std::make_shared<const HttpLuaSettings>(std::move(settings));
  lua::Class<GongGao>(L, "GongGao").base<platform::Component>().method("SetContent", &GongGao::SetContent);
  bindDataForm(L);
  bindSecurity(L, shared);
  bindHttpProcess(L, shared);
  bindCatalogue(L);
}

}  // namespace lifeshell
