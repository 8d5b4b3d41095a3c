-- The waiting overlay over every window while a request runs.

if common then common.skin(self.transform) end

function onEnable() Debug.Log("WaitingUI: shown") end
function onDisable() Debug.Log("WaitingUI: hidden") end
