-- The check's test signal, sample n of channel c (1 or 2): steady sines on the main input, and on the
-- side-chain a low sine that sounds for a quarter second and pauses for one.
function dravelin_test_sample (side, c, n)
	if side then
		if (n // 12000) % 2 == 0 then
			return 0.5 * math.sin (2 * math.pi * 82 * n / 48000)
		end
		return 0
	end
	return 0.5 * math.sin (2 * math.pi * (c == 1 and 441 or 331) * n / 48000)
end
