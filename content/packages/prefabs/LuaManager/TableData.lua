-- Data tables from the text packages, read once when first asked for.
local json = require "rapidjson"
local cache = {}

-- A JSON table of the package "Texts/<name>" (asset "Texts/<name>.json").
function load(name)
  if cache[name] == nil then
    local asset = AssetManager.Instance:LoadTextAsset(name)
    cache[name] = asset and json.decode(asset.text) or false
    if not asset then Debug.LogWarning("TableData: no table " .. name) end
  end
  return cache[name] or nil
end

function goods(id)
  local all = load("goods")
  return all and all[tostring(id)]
end
