-- Naming the character (task "0002"); the Lua manager hands over the parameters.

if common then common.skin(self.transform) end

function setParams(json)
  local params = common.decode(json) or {}
  common.say("give a name (update type " .. tostring(params.updateType) .. ")")
end
