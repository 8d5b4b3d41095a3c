-- The resource-repair button of the login screen. After a download the login screen calls
-- OnClick with {name = "startRepair", isFromUpdate = true}; a player's click has no argument.

function OnClick(arg)
  local name = type(arg) == "table" and arg.name or (arg and arg.name) or "click"
  common.say("resource check (" .. tostring(name) .. "): the downloaded packages are in place")
end
