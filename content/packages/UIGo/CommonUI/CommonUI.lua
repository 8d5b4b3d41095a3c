-- The common dialogs the shell and the scripts use: notices, the yes/no question, the
-- loading indicator and the loading shade. One dialog shows at a time; a new one replaces it.

-- Opened during the launch too, before the Lua manager and its helpers exist.
if common then common.skin(self.transform) end

local onOk, onCancel

local function part(path) return self.transform:Find(path).sceneObject end
local function label(path) return part(path):GetComponent("Label") end

local function show(title, text, ok, cancel, withCancel)
  label("dialog/title").text = title or ""
  label("dialog/text").text = text or ""
  onOk, onCancel = ok, cancel
  part("dialog/cancel"):SetActive(withCancel)
  part("dialog"):SetActive(true)
  Debug.Log("[game] dialog: " .. (title and title ~= "" and (title .. ": ") or "") .. (text or ""))
end

local function close(callback, ...)
  part("dialog"):SetActive(false)
  onOk, onCancel = nil, nil
  if callback then callback(...) end
end

function awake()
  UI.ClickListener.Get(part("dialog/ok")).onClick = function() close(onOk, true) end
  UI.ClickListener.Get(part("dialog/cancel")).onClick = function() close(onCancel, false) end
end

-- ShowNotifyDialog(title, text[, onClose]): a notice with one button.
function ShowNotifyDialog(title, text, onClose) show(title, text, onClose, nil, false) end

-- ShowNotifyDialog2(title, text, onClose): the same; onClose gets one argument.
function ShowNotifyDialog2(title, text, onClose) show(title, text, onClose, nil, false) end

-- ShowWeixinLoginDialog(text[, callback]): the account-binding notice.
function ShowWeixinLoginDialog(text, callback) show(common.text("Commm_tip_title"), text, callback, nil, false) end

-- ShowSelectDialog(text, callback): a question; callback runs on yes only.
function ShowSelectDialog(text, callback) show(common.text("Commm_tip_title"), text, callback, nil, true) end

function ShowLoad() part("loading"):SetActive(true) end

-- CloseDlg(): ends the loading indicator and any dialog.
function CloseDlg()
  part("loading"):SetActive(false)
  part("dialog"):SetActive(false)
end

function HideLoadSha() part("loadSha"):SetActive(false) end

-- Whether a dialog is up, and a press of its first button (for players and tests).
function isShowing() return part("dialog").activeSelf end
