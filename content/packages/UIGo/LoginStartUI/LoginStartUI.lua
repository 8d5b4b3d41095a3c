-- The login screen's script. The native LoginStartUI does the SDK login, the queue and the
-- hand-over to the session; the script tells the story and wires the age-notice buttons.

if common then common.skin(self.transform) end

function awake()
  common.say("login screen: waiting for the publisher's account")
  UI.ClickListener.Get(self.transform:Find("ageButtons/open").sceneObject).onClick = function()
    self.sceneObject:GetComponent("LoginStartUI"):onOpenAgeTipClick()
  end
  UI.ClickListener.Get(self.transform:Find("ageButtons/close").sceneObject).onClick = function()
    self.sceneObject:GetComponent("LoginStartUI"):onCloseAgeTipclick()
  end
  UI.ClickListener.Get(self.transform:Find("queue/cancel").sceneObject).onClick = function()
    self.sceneObject:GetComponent("LoginStartUI"):OnCancelQueue()
  end
end

function opened()
  Debug.Log("LoginStartUI: opened")
end

function ondestroy()
  common.say("login screen closed")
end
