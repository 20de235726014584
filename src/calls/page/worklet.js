// Audio worklet of the guest page.
