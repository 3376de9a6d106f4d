-- The Lua 5.4 reference for bench_property_lookup: a three-level __index
-- chain of tables with 12 fields each; reads the last field of each level.
local function class(parent, first)
  local t = {}
  for i = 0, 11 do t["p" .. (first + i)] = first + i end
  if parent then setmetatable(t, {__index = parent}) end
  return t
end
local root = class(nil, 100)
local mid = class(root, 200)
local obj = class(mid, 300)
local count = 5000000
for _, case in ipairs({{"own", "p311"}, {"class", "p211"}, {"root", "p111"}}) do
  local key = case[2]
  local sum = 0
  local start = os.clock()
  for _ = 1, count do sum = sum + obj[key] end
  local ns = (os.clock() - start) * 1e9 / count
  print(string.format("lua lookup, %-5s level: %6.1f ns/op", case[1], ns))
end
