-- The game's HTTP API for scripts: signed posts through HttpProcess, replies read as the
-- envelope resultcode / message / result.
local json = require "rapidjson"

-- post(path, {field = value}, function(ok, result, reply) ... end)
function post(path, fields, done)
  local form = DataForm()
  form:AddField("access_token", MainPlayer.it.token or "")
  form:AddField("language", LanguageProcess.getLanguage())
  for k, v in pairs(fields or {}) do form:AddField(k, v) end
  HttpProcess.Post(path, form, function(reply)
    local ok, envelope = pcall(json.decode, reply)
    if not ok or type(envelope) ~= "table" then
      Debug.LogWarning("Server: unreadable reply of " .. path)
      if done then done(false, nil, reply) end
      return
    end
    if done then done(envelope.resultcode == 1, envelope.result, envelope) end
  end)
end
