-- wrk script: cycles through the request targets in the file given after "--",
-- each thread from its own starting place.
local targets = {}
local i = 0

function init(args)
  for line in io.lines(args[1]) do
    targets[#targets + 1] = line
  end
  math.randomseed(os.time() + tonumber(tostring({}):sub(8), 16))
  i = math.random(#targets)
end

function request()
  i = i % #targets + 1
  return wrk.format("GET", targets[i])
end
