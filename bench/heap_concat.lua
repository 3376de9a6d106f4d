-- The Lua 5.4 reference for bench_heap_concat: s = s .. "abc" in a loop,
-- starting again when s reaches the limit.
for _, limit in ipairs({100, 1000, 10000, 30000}) do
  local count = limit >= 10000 and 200000 or 2000000
  local s = ""
  local start = os.clock()
  for _ = 1, count do
    if #s >= limit then s = "" end
    s = s .. "abc"
  end
  local ns = (os.clock() - start) * 1e9 / count
  print(string.format("lua concatenation up to %5d bytes: %7.1f ns/op", limit, ns))
end
