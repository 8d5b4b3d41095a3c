-- The controller inside a character's armature: ToolUtils.LoadAnim puts it there and tells it
-- whose character it is. The player's own character shows its effect.

-- ShowEffByRoleId(roleId): the role the character belongs to.
function ShowEffByRoleId(roleId)
  local own = MainPlayer.it.userProfile and MainPlayer.it.userProfile.roleId == roleId
  self.transform:Find("effect").sceneObject:SetActive(own)
  if common then
    common.say("player controller: role " .. tostring(roleId) .. (own and ", the player's own" or ""))
  end
end
