<script>/* the headline split test */</script>
