-- What the scripts know of the player, filled from the server's replies.
player = {
  userId = nil,     -- the game account (MainPlayer.it.userId)
  roleId = 1,
  nickname = "Demo",
  task = nil,       -- the first task of this login
  gold = 0,
}

function setTask(task)
  player.task = task
end
