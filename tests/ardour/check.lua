-- Dravelin as Ardour shows it. Run by scripts/test-ardour.sh through ardour7-lua, headless with the
-- dummy backend, in one of two phases (DRAVELIN_ARDOUR_PHASE):
--   check   parameters, presets, set values, side-chain wiring, save and reopen; compared with what
--           the renderer wrote into DRAVELIN_ARDOUR_WORK (list-params.txt, list-presets.txt, *.state)
--   export  reopens the saved session and exports the plug-in's output, for the audio comparison
--   tight   a new session: again and again a new instance, a factory preset, edits at once and the
--           side-chain wired straight after them; no edit may go back to the preset's value
--   lv2     the LV2 plug-in (DRAVELIN_LV2_URI) in a session of its own: ranges and defaults, presets, set
--           values, the side-chain wired by Ardour's own button alone, save and reopen
--   lv2-export  reopens that session and exports its output
-- Every finding goes to check.log in the work folder; its last line is "passed" or "FAILED: n".

local work = assert (os.getenv ("DRAVELIN_ARDOUR_WORK"), "DRAVELIN_ARDOUR_WORK not set")
local phase = os.getenv ("DRAVELIN_ARDOUR_PHASE") or "check"
local session_dir = work .. "/session"
local session_name = "dravelin"
local rate = 48000
local export_frames = 2 * rate
local audio = ARDOUR.DataType ("audio")

local log_file = assert (io.open (work .. "/" .. phase .. ".log", "w"))
local failures = 0

local function note (fmt, ...)
	local line = string.format (fmt, ...)
	print (line)
	log_file:write (line, "\n")
	log_file:flush ()
end

local function fail (fmt, ...)
	failures = failures + 1
	note ("FAIL " .. fmt, ...)
end

local function finish ()
	note (failures == 0 and "passed" or ("FAILED: " .. failures))
	log_file:close ()
end

local function trim (text)
	return (text:gsub ("^%s+", ""):gsub ("%s+$", ""))
end

local function lines (path)
	local out = {}
	for line in io.lines (path) do
		out[#out + 1] = line
	end
	return out
end

-- A value as the renderer prints it, and half a unit of its last digit.
local function number (text)
	text = trim (text)
	if text == "off" then return 0, 0 end
	if text == "on" then return 1, 0 end
	local value = tonumber (text)
	local decimals = text:match ("%.(%d+)$")
	return value, 0.5 * 10 ^ -(decimals and #decimals or 0)
end

local function close (a, b, tolerance)
	return a ~= nil and b ~= nil and math.abs (a - b) <= tolerance + 1e-6 * math.max (1, math.abs (b))
end

-- --list-params: ID, name, range, default, current value and unit, in columns that start where the
-- header's words do.
local function read_list_params ()
	local rows = lines (work .. "/list-params.txt")
	local columns = {}
	for at in rows[1]:gmatch ("()%S+") do
		columns[#columns + 1] = at
	end
	assert (#columns == 6, "unexpected --list-params header: " .. rows[1])
	local params = {}
	for r = 2, #rows do
		local row = {}
		for c, at in ipairs (columns) do
			local stop = columns[c + 1] and columns[c + 1] - 1 or #rows[r]
			row[c] = trim (rows[r]:sub (at, stop))
		end
		local lo, hi = row[3]:match ("^(.-) %.%. (.-)$")
		if not lo then lo, hi = row[3]:match ("^(.-) / (.-)$") end
		local p = { id = tonumber (row[1]), name = row[2] }
		p.lower, p.lower_tolerance = number (lo)
		p.upper, p.upper_tolerance = number (hi)
		p.default, p.default_tolerance = number (row[4])
		p.initial, p.initial_tolerance = number (row[5])
		params[#params + 1] = p
	end
	return params
end

local function read_presets ()
	local names = {}
	for _, line in ipairs (lines (work .. "/list-presets.txt")) do
		local index, name = line:match ("^(%d+)%s+(.-)%s*$")
		if index then names[tonumber (index) + 1] = name end
	end
	return names
end

-- The 24 plain values of a saved state.
local function read_state (path)
	local file = assert (io.open (path, "rb"))
	local bytes = file:read ("a")
	file:close ()
	local values = {}
	for i = 0, 23 do
		values[i] = string.unpack ("<d", bytes, 8 * i + 1)
	end
	return values
end

-- "Name=value" lines, shared with the renderer's --set options.
local function read_settings ()
	local settings = {}
	for _, line in ipairs (lines (work .. "/settings.txt")) do
		local name, value = line:match ("^(.-)=(.*)$")
		if name then settings[#settings + 1] = { name = trim (name), value = tonumber (value) } end
	end
	return settings
end

local expected = read_list_params ()
local preset_names = read_presets ()
local settings = read_settings ()

-- Ardour's parameters of the plug-in, by name: `n` counts the controls (what the LuaAPI's get and set
-- take), `port` is the plug-in's own number (what descriptors and automation take). The two are one for
-- VST 3; LV2 numbers its audio ports first.
local function ports_of (plugin)
	local ports = {}
	for n = 0, plugin:parameter_count () - 1 do
		local port, ok = plugin:nth_parameter (n, true)
		if ok then ports[plugin:parameter_label (port)] = { n = n, port = port } end
	end
	return ports
end

local function value_of (insert, parameter)
	return ARDOUR.LuaAPI.get_plugin_insert_param (insert, parameter.n, true)
end

local function set_value (insert, parameter, value)
	return ARDOUR.LuaAPI.set_plugin_insert_param (insert, parameter.n, value)
end

local function dravelin_insert (route)
	for i = 0, 16 do
		local proc = route:nth_plugin (i)
		if proc:isnil () then break end
		local insert = proc:to_insert ()
		if insert:plugin (0):name () == "Dravelin" then return proc, insert end
	end
	return nil, nil
end

-- Every parameter's range, default and current value as Ardour shows them, against the renderer's.
local function check_parameters (insert, what, values)
	local plugin = insert:plugin (0)
	local ports = ports_of (plugin)
	for _, p in ipairs (expected) do
		local port = ports[p.name]
		if port == nil then
			fail ("%s: Ardour lists no parameter %q", what, p.name)
		else
			local _, t = plugin:get_parameter_descriptor (port.port, ARDOUR.ParameterDescriptor ())
			local d = t[2]
			local value = value_of (insert, port)
			local want = values and values[p.id] or p.initial
			local tolerance = values and 0 or p.initial_tolerance
			note ("%s: %-24s range %g .. %g, default %g, value %g", what, p.name, d.lower, d.upper, d.normal, value)
			if not close (d.lower, p.lower, p.lower_tolerance) or not close (d.upper, p.upper, p.upper_tolerance) then
				fail ("%s: %q range %g .. %g, the renderer lists %g .. %g", what, p.name, d.lower, d.upper, p.lower, p.upper)
			end
			if not close (d.normal, p.default, p.default_tolerance) then
				fail ("%s: %q default %g, the renderer lists %g", what, p.name, d.normal, p.default)
			end
			if not close (value, want, tolerance) then
				fail ("%s: %q reads %.9g, expected %.9g", what, p.name, value, want)
			end
		end
	end
end

local function current_values (insert)
	local ports = ports_of (insert:plugin (0))
	local values = {}
	for _, p in ipairs (expected) do
		values[p.id] = value_of (insert, ports[p.name])
	end
	return values
end

local function check_same_values (insert, what, before)
	local now = current_values (insert)
	for _, p in ipairs (expected) do
		if now[p.id] ~= before[p.id] then
			fail ("%s: %q reads %.9g, %.9g before", what, p.name, now[p.id], before[p.id])
		end
	end
end

local function wiring_of (insert)
	local map = insert:input_map (0)
	local pins = {}
	for pin = 0, 3 do
		local buffer = map:get (audio, pin, true)
		pins[#pins + 1] = string.format ("%d<-%s", pin, buffer < 4294967295 and tostring (buffer) or "none")
	end
	local sidechain = insert:sidechain_input ()
	local ports = sidechain:isnil () and 0 or sidechain:n_ports ():n_audio ()
	return string.format ("side-chain ports %d, input map %s", ports, table.concat (pins, " ")), sidechain
end

local function check_wiring (insert, key, what)
	local text, sidechain = wiring_of (insert)
	note ("%s: %s", what, text)
	if text ~= "side-chain ports 2, input map 0<-0 1<-1 2<-2 3<-3" then
		fail ("%s: wiring is %s", what, text)
		return
	end
	for c = 0, 1 do
		if not key:output ():audio (c):connected_to (sidechain:audio (c):name ()) then
			fail ("%s: Key output %d is not connected to %s", what, c + 1, sidechain:audio (c):name ())
		end
	end
end

-- Writes the test signal as a 32-bit float WAV, for the renderer.
local function write_signal (path, side)
	local file = assert (io.open (path, "wb"))
	local bytes = export_frames * 2 * 4
	file:write ("RIFF", string.pack ("<I4", 36 + bytes), "WAVE", "fmt ",
		string.pack ("<I4I2I2I4I4I2I2", 16, 3, 2, rate, rate * 8, 8, 32), "data", string.pack ("<I4", bytes))
	local samples = {}
	for n = 0, export_frames - 1 do
		samples[#samples + 1] = string.pack ("<ff", dravelin_test_sample (side, 1, n), dravelin_test_sample (side, 2, n))
	end
	file:write (table.concat (samples))
	file:close ()
end

local function new_track (name)
	local tracks = Session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true, false)
	return tracks:front ()
end

local function add_signal (track, side)
	local generator = ARDOUR.LuaAPI.new_luaproc (Session, "Dravelin Test Signal")
	assert (not generator:isnil (), "no test signal generator")
	track:add_processor_by_index (generator, 0, nil, true)
	ARDOUR.LuaAPI.set_processor_param (generator, 0, side and 1 or 0)
end

-- Lets a few process cycles pass, so that changes queued for the plug-in reach it.
local function settle ()
	for _ = 1, 8 do
		ARDOUR.LuaAPI.wait_for_process_callback (1, 1000)
	end
end

-- Each factory preset, as the preset menu loads it, then the settings as Ardour's controls set them;
-- `format` names the plug-in's format in the findings.
local function load_presets_and_settings (proc, insert, format)
	local plugin = insert:plugin (0)
	for index, name in ipairs (preset_names) do
		local preset = plugin:preset_by_label (name)
		if preset == nil or not preset.valid then
			fail ("%sArdour lists no preset %q", format, name)
		elseif not plugin:load_preset (preset) then
			fail ("%sArdour cannot load preset %q", format, name)
		else
			settle ()
			check_parameters (insert, format .. "preset " .. name,
				read_state (string.format ("%s/preset-%d.state", work, index - 1)))
		end
	end

	-- Plain values set as Ardour's controls set them read back as they are.
	local ports = ports_of (plugin)
	for _, s in ipairs (settings) do
		if ports[s.name] == nil or not set_value (insert, ports[s.name], s.value) then
			fail ("%scannot set %q", format, s.name)
		else
			local back = value_of (insert, ports[s.name])
			note ("%sset %-24s %g, reads %g", format, s.name, s.value, back)
			if not close (back, s.value, 0) then
				fail ("%s%q set to %g reads %.9g", format, s.name, s.value, back)
			end
		end
	end
	settle ()
	check_parameters (insert, format .. "settings", read_state (work .. "/settings.state"))
end

-- The side-chain by hand, as the README tells: a side-chain input on the plug-in with a second port,
-- pins 2 and 3 on its two ports, and the Key track's output into it.
local function wire_sidechain (main, key, proc, insert)
	if not main:add_sidechain (proc) then
		fail ("add_sidechain refused")
	end
	local sidechain = insert:sidechain_input ()
	while sidechain:n_ports ():n_audio () < 2 do
		sidechain:add_port ("", nil, audio)
	end
	local map = insert:input_map (0)
	map:set (audio, 2, 2)
	map:set (audio, 3, 3)
	insert:set_input_map (0, map)
	key:output ():disconnect_all (nil)
	for c = 0, 1 do
		key:output ():audio (c):connect (sidechain:audio (c):name ())
	end
end

-- The first session: everything up to the save. Answers the values saved, or nothing when Ardour
-- cannot create the plug-in.
local function build_session ()
	assert (create_session (session_dir, session_name, rate), "cannot create the session")
	note ("backend %s at %d Hz, %d samples per cycle", AudioEngine:current_backend_name (), Session:nominal_sample_rate (),
		Session:get_block_size ())
	local main = new_track ("Main")
	local key = new_track ("Key")
	add_signal (main, false)
	add_signal (key, true)

	local proc = ARDOUR.LuaAPI.new_plugin (Session, "Dravelin", ARDOUR.PluginType.VST3, "")
	if proc:isnil () then
		fail ("Ardour cannot create Dravelin (scanned? see the scan log)")
		return nil
	end
	main:add_processor_by_index (proc, 1, nil, true)
	local insert = proc:to_insert ()
	local plugin = insert:plugin (0)
	settle ()

	-- A fresh instance: the renderer's ranges, defaults and initial values (factory preset 0).
	check_parameters (insert, "new instance")

	load_presets_and_settings (proc, insert, "")
	local ports = ports_of (plugin)

	-- A preset of the user's own, saved and loaded again (Ardour loads it as a state, holding its lock).
	plugin:save_preset ("Dravelin check")
	set_value (insert, ports["Ratio ch2"], 8)
	settle ()
	local mine = plugin:preset_by_label ("Dravelin check")
	if mine == nil or not plugin:load_preset (mine) then
		fail ("cannot load the user preset")
	else
		settle ()
		check_parameters (insert, "user preset", read_state (work .. "/settings.state"))
	end

	wire_sidechain (main, key, proc, insert)
	check_wiring (insert, key, "wired")

	local before = current_values (insert)
	Session:save_state ("", false, false, false, false, false)
	return before
end

-- The LV2 plug-in's session: its side-chain ports take Ardour's side-chain input as they are, with no
-- pin set by hand; only the Key track's output is routed into it.
local function build_lv2_session ()
	local uri = assert (os.getenv ("DRAVELIN_LV2_URI"), "DRAVELIN_LV2_URI not set")
	assert (create_session (session_dir .. "-lv2", session_name, rate), "cannot create the LV2 session")
	local main = new_track ("Main")
	local key = new_track ("Key")
	add_signal (main, false)
	add_signal (key, true)
	local proc = ARDOUR.LuaAPI.new_plugin (Session, uri, ARDOUR.PluginType.LV2, "")
	if proc:isnil () then
		fail ("Ardour finds no LV2 plug-in %s", uri)
		return nil
	end
	main:add_processor_by_index (proc, 1, nil, true)
	local insert = proc:to_insert ()
	settle ()

	-- A new LV2 instance starts from the declared defaults.
	local defaults = {}
	for _, p in ipairs (expected) do
		defaults[p.id] = p.default
	end
	check_parameters (insert, "LV2 new instance", defaults)
	load_presets_and_settings (proc, insert, "LV2 ")

	if not main:add_sidechain (proc) then
		fail ("LV2: add_sidechain refused")
	end
	local sidechain = insert:sidechain_input ()
	key:output ():disconnect_all (nil)
	for c = 0, math.min (sidechain:n_ports ():n_audio (), 2) - 1 do
		key:output ():audio (c):connect (sidechain:audio (c):name ())
	end
	settle ()
	check_wiring (insert, key, "LV2 wired")

	local before = current_values (insert)
	Session:save_state ("", false, false, false, false, false)
	return before
end

-- Builds a session with `build`, closes it and opens it from `folder` again: answers the values saved,
-- and the reopened Dravelin insert on Main and the Key track; nothing when the session was not built.
local function build_and_reopen (build, folder)
	local before = build ()
	if before == nil then
		return nil
	end
	-- Lua's references to the closed session's objects would outlive it.
	collectgarbage ()
	collectgarbage ()
	close_session ()
	assert (load_session (folder, session_name), "cannot reopen the session in " .. folder)
	local _, insert = dravelin_insert (Session:route_by_name ("Main"))
	return before, insert, Session:route_by_name ("Key")
end

if phase == "check" then
	dofile (work .. "/signal.lua")
	write_signal (work .. "/main.wav", false)
	write_signal (work .. "/side.wav", true)

	local before, insert2, key2 = build_and_reopen (build_session, session_dir)
	if before == nil then
		finish ()
		return
	end
	if insert2 == nil then
		fail ("the reopened session has no Dravelin on Main")
	else
		settle ()
		check_same_values (insert2, "reopened", before)
		check_parameters (insert2, "reopened", read_state (work .. "/settings.state"))
		check_wiring (insert2, key2, "reopened")
	end
	Session:save_state ("", false, false, false, false, false)
	finish ()
elseif phase == "tight" then
	-- Ardour reconfigures the plug-in (setActive on one of its DSP threads) when the side-chain is wired:
	-- edits it has queued but not yet delivered must come through that.
	assert (create_session (session_dir .. "-tight", session_name, rate), "cannot create the session")
	local key = new_track ("Key")
	local runs = tonumber (os.getenv ("DRAVELIN_ARDOUR_RUNS") or "20")
	local reverted = 0
	for run = 1, runs do
		-- A track of its own each time: Ardour crashes adding a side-chain to a route whose last one
		-- went with a removed plug-in.
		local main = new_track ("Main " .. run)
		local proc = ARDOUR.LuaAPI.new_plugin (Session, "Dravelin", ARDOUR.PluginType.VST3, "")
		if proc:isnil () then
			fail ("run %d: Ardour cannot create Dravelin", run)
			break
		end
		main:add_processor_by_index (proc, 0, nil, true)
		local insert = proc:to_insert ()
		local plugin = insert:plugin (0)
		settle ()
		local name = preset_names[(run - 1) % #preset_names + 1]
		if not plugin:load_preset (plugin:preset_by_label (name)) then
			fail ("run %d: cannot load preset %q", run, name)
		end
		local ports = ports_of (plugin)
		local edits = { { "Dry/Wet", 0.25 + run / 100 }, { "Threshold ch1", -31 + run / 4 }, { "Ratio ch2", 3 + run / 8 } }
		for _, e in ipairs (edits) do
			set_value (insert, ports[e[1]], e[2])
		end
		wire_sidechain (main, key, proc, insert)
		settle ()
		local lost = {}
		for _, e in ipairs (edits) do
			local value = value_of (insert, ports[e[1]])
			if not close (value, e[2], 0) then
				lost[#lost + 1] = string.format ("%s %.9g (set %g)", e[1], value, e[2])
			end
		end
		if #lost > 0 then
			reverted = reverted + 1
			fail ("run %d, preset %q: %s", run, name, table.concat (lost, ", "))
		else
			note ("run %d, preset %q: every edit kept", run, name)
		end
	end
	note ("tight: %d of %d runs kept every edit", runs - reverted, runs)
	finish ()
elseif phase == "lv2" then
	local before, insert, key = build_and_reopen (build_lv2_session, session_dir .. "-lv2")
	if before == nil then
		finish ()
		return
	end
	if insert == nil then
		fail ("the reopened LV2 session has no Dravelin on Main")
	else
		settle ()
		check_same_values (insert, "LV2 reopened", before)
		check_wiring (insert, key, "LV2 reopened")
	end
	Session:save_state ("", false, false, false, false, false)
	finish ()
elseif phase == "export" or phase == "lv2-export" then
	local lv2 = phase == "lv2-export"
	assert (load_session (session_dir .. (lv2 and "-lv2" or ""), session_name), "cannot open the session")
	settle ()
	local export = Session:simple_export ()
	export:set_folder (work .. "/export")
	export:set_name (lv2 and "ardour-lv2" or "ardour")
	export:set_range (0, export_frames)
	if not export:set_preset ("6d7a2f0e-5b1c-4a8e-9f3d-2c4b8e1a7d90") then
		fail ("no export preset")
	elseif not export:check_outputs () then
		fail ("nothing to export")
	elseif not export:run_export () then
		fail ("the export failed")
	end
	finish ()
end
