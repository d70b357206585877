-- wrk script: cycles through the request targets in the file given after "--", each
-- thread from its own starting place. A second argument "close" asks for a new
-- connection per request, as the game makes them.
local targets = {}
local i = 0
local headers = {}

function init(args)
  for line in io.lines(args[1]) do
    targets[#targets + 1] = line
  end
  if args[2] == "close" then
    headers["Connection"] = "close"
  end
  math.randomseed(os.time() + tonumber(tostring({}):sub(8), 16))
  i = math.random(#targets)
end

function request()
  i = i % #targets + 1
  return wrk.format("GET", targets[i], headers)
end
