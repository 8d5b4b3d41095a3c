-- A tiny event list for scripts: on(name, fn) and emit(name, value). Native events
-- (CS2LuaEventNotice) come through the Lua manager and are emitted here.
local handlers = {}

function on(name, fn)
  handlers[name] = handlers[name] or {}
  table.insert(handlers[name], fn)
end

function emit(name, value, object)
  for _, fn in ipairs(handlers[name] or {}) do
    fn(value, object)
  end
end
