-- The launch screen's script. The native UpdateUI runs the version checks and the
-- download; this script only fills the texts and offers a retry after a failure. It runs
-- before the Lua manager exists, so it has no shared tables and uses the shell's classes.

-- The demo's common atlas for the window's sprites (the Lua manager's helper for this comes
-- later).
local function skin(o)
  local sprite = o:GetComponent("Sprite")
  if sprite and sprite.atlas == nil and sprite.spriteName ~= "" then
    Main.LoadUISprite(sprite, sprite.spriteName, "common", "UISprites/common")
  end
  for i = 0, o.childCount - 1 do skin(o:GetChild(i)) end
end
skin(self.transform)

local function find(path)
  return self.transform:Find(path)
end

local function setText(path, key, fallback)
  local label = find(path):GetComponent("Label")
  label.text = ConfigLoader.It:getText(key) or fallback
end

function awake()
  setText("failed/resources", "UpdateUI_fail_resources", "Resource update failed")
  setText("failed/check", "UpdateUI_fail_check", "Update check failed")
  setText("failed/retry", "UpdateUI_retry", "Retry")
  UI.ClickListener.Get(find("failed/retry").sceneObject).onClick = function()
    Debug.Log("[game] launch screen: retry")
    find("failed").sceneObject:SetActive(false)
    UpdateUI.instance:ResetProgreess()
    UpdateUI.instance:GetUpdateInfo()
  end
  Debug.Log("[game] launch screen: checking the versions")
end

function ondestroy()
  Debug.Log("UpdateUI: closed")
end
