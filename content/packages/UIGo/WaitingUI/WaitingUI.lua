-- The waiting overlay over every window while a request runs.

function onEnable() Debug.Log("WaitingUI: shown") end
function onDisable() Debug.Log("WaitingUI: hidden") end
