-- Which windows are open, as the window manager tells the Lua manager.
local open = {}

function added(name)
  open[name] = true
end

function closed(name)
  open[name] = nil
end

function isOpen(name)
  return open[name] == true
end

function names()
  local list = {}
  for name in pairs(open) do table.insert(list, name) end
  table.sort(list)
  return list
end
