-- The announcement board, opened by the launch screen when there is news the player has
-- not seen. Closing it raises "gonggaoIsClosed", which marks the news as read and goes on
-- to the login screen.

if common then common.skin(self.transform) end

local function label(path) return self.transform:Find(path).sceneObject:GetComponent("Label") end

function awake()
  label("title").text = ConfigLoader.It:getText("gonggao_title") or "Notice"
  local news = Main.Instance.GonggaoDatas
  local first = news and news[1]
  if first then
    label("title").text = first.newsTitle
    label("content").text = first.newsContent
  end
  Debug.Log("[game] announcement: " .. label("title").text .. " - " .. label("content").text)
  UI.ClickListener.Get(self.transform:Find("close").sceneObject).onClick = function()
    Debug.Log("[game] announcement closed")
    WindowsManager.CloseWindow("BillboradUI")
    Main.Instance:MainEvent("gonggaoIsClosed")
  end
end
