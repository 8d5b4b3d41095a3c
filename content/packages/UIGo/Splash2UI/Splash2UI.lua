-- The game's logo on the second splash. It stands in for the logo animation: after a
-- second it shows the game notice, whose fade-out starts the launch sequence.

function awake()
  local logo = AssetManager.Instance:LoadTexture("UISprites/common", "logo", ".png")
  Debug.Log("[game] splash: the game's logo (" .. (logo and (logo.width .. "x" .. logo.height) or "no picture") .. ")")
end

function start()
  self:StartCoroutine(function()
    coroutine.yield(WaitForSeconds(1))
    self.transform.parent:Find("notice").sceneObject:SetActive(true)
  end)
end
