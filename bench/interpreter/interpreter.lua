-- The Lua 5.4 reference for bench_interpreter: the same four programs, timed
-- the same way (best of three runs, nanoseconds per unit of work).
local function loop(n)
  local s = 0
  for i = 1, n do s = s + i * i % 7 end
  return s
end
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
local counter = {n = 0}
function counter:step(k) self.n = self.n + k; return self.n end
local function calls(n)
  for i = 1, n do counter:step(1) end
  return counter.n
end
local function lists(n)
  local s = 0
  local l = {1, 2, 3, 4, 5}
  for i = 1, n do s = s + l[i % 5 + 1] end
  return s
end

local function best(f, arg)
  local t = math.huge
  for _ = 1, 3 do
    local start = os.clock()
    f(arg)
    t = math.min(t, os.clock() - start)
  end
  return t
end

local n = 3000000
print(string.format("lua loop:   %6.1f ns/iteration", best(loop, n) * 1e9 / n))
local calls_fib = 2 * 242785 - 1  -- calls made by fib(25)
print(string.format("lua fib:    %6.1f ns/call", best(fib, 25) * 1e9 / calls_fib))
print(string.format("lua method: %6.1f ns/call", best(calls, n) * 1e9 / n))
print(string.format("lua lists:  %6.1f ns/iteration", best(lists, n) * 1e9 / n))
