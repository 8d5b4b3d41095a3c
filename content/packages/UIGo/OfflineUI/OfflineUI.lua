-- The offline dialog: the shell opens it when requests keep failing or the game connection
-- is lost. Retry opens the loading window, which resumes the login where it stopped.

-- Opened during the launch too, before the Lua manager and its helpers exist.
if common then common.skin(self.transform) end

local typeCode = 0

local function setText()
  local key = typeCode == 0 and "OfflineUI_text" or ("OfflineUI_text_" .. typeCode)
  self.transform:Find("text").sceneObject:GetComponent("Label").text =
      ConfigLoader.It:getText(key) or ConfigLoader.It:getText("Commm_tip_error") or "Network error"
end

function awake()
  setText()
  UI.ClickListener.Get(self.transform:Find("retry").sceneObject).onClick = function()
    Debug.Log("[game] offline: retry")
    WindowsManager.CloseWindow("OfflineUI")
    NNLoadUI.OpenWindow()
  end
  Debug.Log("[game] offline: the network is unreachable")
end

-- initTypeCode(code): why the dialog opened (the HTTP service's code).
function initTypeCode(code)
  typeCode = code or 0
  Debug.Log("[game] offline: code " .. tostring(typeCode))
  setText()
end
