ardour { ["type"] = "dsp", name = "Dravelin Test Signal", category = "Utility", license = "MIT",
	author = "Dravelin", description = "The Ardour check's main or side-chain signal, by transport position" }

-- scripts/test-ardour.sh appends signal.lua to this file.

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_params ()
	return { { ["type"] = "input", name = "Side-chain", min = 0, max = 1, default = 0, toggled = true } }
end

function dsp_run (ins, outs, n_samples)
	local side = CtrlPorts:array ()[1] > 0.5
	local rolling = Session:transport_rolling ()
	local position = Session:transport_sample ()
	for c = 1, #outs do
		local samples = outs[c]:array ()
		for i = 1, n_samples do
			samples[i] = rolling and dravelin_test_sample (side, c, position + i - 1) or 0
		end
	end
end
