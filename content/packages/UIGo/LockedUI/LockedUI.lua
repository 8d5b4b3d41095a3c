-- The locking overlay: a collider over the whole screen takes every touch while it shows.

if common then common.skin(self.transform) end

function onEnable() Debug.Log("LockedUI: the screen is locked") end
function onDisable() Debug.Log("LockedUI: the screen is free") end
